#pragma once
// The search for every hex a piece can reach in one move, shared by the rules and by the
// computer's copy of the match: `z` steps left, turning at most one face per step, every second
// step along a road free, into a hex of the other side's zone of control but not through it.
// `path` is the route so far (the search's stack). The callbacks:
//   blocked(n): an enemy piece stands on hex n;
//   road(n): hex n has a road;
//   influence(n): hex n is in the other side's zone of control;
//   reached(n, path): n is reachable by `path`, which ends at n.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/game/Functions.h"

namespace talver {

template <class Blocked, class Road, class Influence, class Reached>
void SearchRoutes(int z, int hex, int direct, bool isRoad, bool isBonus, std::vector<int>& path,
                  const Blocked& blocked, const Road& road, const Influence& influence,
                  const Reached& reached) {
    if (z <= 0 && !isBonus) {
        if (!path.empty()) path.pop_back();
        return;
    }
    for (int d = 0; d < 6; ++d) {
        if (direct != -1) {
            const int turn = std::abs(direct - d);
            if (turn >= 2 && turn <= 4) continue;
        }
        int n = -1;
        if (!Functions::GetNeiPos(hex, static_cast<Direct>(d), n)) continue;
        if (blocked(n)) continue;
        if (std::find(path.begin(), path.end(), n) != path.end()) continue;
        path.push_back(n);
        reached(n, path);
        if (influence(n)) {
            path.pop_back();
            continue;
        }
        int cost = 1;
        bool bonus = isBonus;
        if (isRoad) {
            cost = isBonus ? 0 : 1;
            bonus = road(n) && !isBonus;
        }
        SearchRoutes(z - cost, n, d, road(n), bonus, path, blocked, road, influence, reached);
    }
    if (!path.empty()) path.pop_back();
}

}  // namespace talver
