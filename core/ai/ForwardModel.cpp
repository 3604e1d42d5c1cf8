/*
 * Copies a running match into plain arrays and a piece list, then answers planning questions from
 * that copy alone. Hexes, zone and scores come from the game's memory, while honour, owners,
 * forts, strengths and turn marks come from its database. A planner moves pieces on the copy, and
 * the occupants and owners this changes feed the later reachability, influence and score answers.
 * The piece list must stay sorted by id, because lookups search it by halves.
 */
#include "core/ai/ForwardModel.h"

#include <algorithm>
#include <cstdlib>

#include "core/data/Data.h"
#include "core/db/DbConnection.h"
#include "core/db/DbQuery.h"
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/RouteSearch.h"
#include "core/game/Token.h"

namespace talver {

ForwardModel ForwardModel::Of(Game& game) {
    ForwardModel m;
    m.turn = game.Turn;
    m.weather = game.Weather;
    m.gloryRKKA = game.ScoreRKKA;
    m.gloryGermany = game.ScoreGermany;
    for (int h = 0; h < HEX_COUNT; ++h) {
        m.occupant[h] = game.Hexes[h] ? game.Hexes[h]->Token : 0;
        m.road[h] = game.Hexes[h] && game.Hexes[h]->IsRoad;
    }
    m.zoneSide = game.Player_OnPC();
    for (int h = 0; h < HEX_COUNT; ++h) m.zone[h] = game.Influence[h];
    DbConnection& con = game.Data->Con();
    {
        DbQuery q(con, "SELECT id, honor, owner, fort FROM Hexes");
        while (q.Next()) {
            const int id = static_cast<int>(q.Int(0));
            // The id indexes fixed arrays, so a row that is no map hex must be dropped before the
            // writes below.
            if (!Functions::IsHex(id)) continue;
            m.honour[id] = static_cast<int>(q.Int(1));
            m.owner[id] = ParseOrZero<Side>(q.IsNull(2) ? "" : q.Text(2));
            m.fort[id] = ParseOrZero<FortTypes>(q.IsNull(3) ? "" : q.Text(3));
        }
    }
    const std::unordered_map<int, TokenTurnMarks> marks = game.Data->GetAllTurnMarks();
    // The ORDER BY sets up the sorted list that Piece() depends on.
    DbQuery q(con, "SELECT id, force, force_min, star FROM Tokens ORDER BY id");
    while (q.Next()) {
        const int id = static_cast<int>(q.Int(0));
        auto it = game.Tokens.find(id);
        if (it == game.Tokens.end()) continue;
        const Token& t = *it->second;
        ModelPiece p;
        p.id = id;
        p.side = t.Side();
        p.type = t.Type;
        p.state = t.State;
        p.hex = game.HexOf(t);
        p.allowance = t.Distance;
        p.moved = t.WasMove;
        p.avia = t.IsAvia;
        p.force = static_cast<int>(q.Int(1));
        p.forceHalf = static_cast<int>(q.Int(2));
        p.star = static_cast<int>(q.Int(3));
        if (auto mk = marks.find(id); mk != marks.end()) {
            p.attacked = mk->second.WasAttack;
            p.defended = mk->second.WasDefense;
            // The state stored with the marks replaces the one read from the token above.
            p.state = mk->second.State;
        }
        m.pieces.push_back(p);
    }
    return m;
}

const ModelPiece* ForwardModel::Piece(int id) const {
    // With ids 101 and 103, a search for 102 stops at 103, and the id check turns that into null.
    auto it = std::lower_bound(pieces.begin(), pieces.end(), id,
                               [](const ModelPiece& p, int v) { return p.id < v; });
    return it != pieces.end() && it->id == id ? &*it : nullptr;
}

ModelPiece* ForwardModel::Piece(int id) {
    return const_cast<ModelPiece*>(static_cast<const ForwardModel&>(*this).Piece(id));
}

std::array<bool, ForwardModel::HEX_COUNT> ForwardModel::InfluenceOf(Side mover) const {
    std::array<bool, HEX_COUNT> influence{};
    for (const ModelPiece& p : pieces) {
        if (p.side == mover || p.avia || !Functions::IsHex(p.hex)) continue;
        influence[p.hex] = true;
        for (int n : Functions::GetNeighbours(p.hex)) influence[n] = true;
    }
    return influence;
}

bool ForwardModel::InfluenceAgainst(Side side, int hex) const {
    if (!Functions::IsHex(hex)) return false;
    if (occupant[hex] != 0 && SideOfPiece(occupant[hex]) != side) return true;
    for (int n : Functions::GetNeighbours(hex)) {
        if (occupant[n] != 0 && SideOfPiece(occupant[n]) != side) return true;
    }
    return false;
}

std::vector<int> ForwardModel::Reachable(int id) const {
    const ModelPiece* p = Piece(id);
    if (!p || !p->OnMap()) return {};
    std::array<int, HEX_COUNT> length{};
    std::vector<int> path;
    path.reserve(32);
    // The side whose zone was copied from the game keeps that zone however pieces move here. For
    // the other side it is rebuilt from where the pieces now stand, so moves made on the model
    // count.
    const std::array<bool, HEX_COUNT> influence = p->side == zoneSide ? zone : InfluenceOf(p->side);
    const Side side = p->side;
    SearchRoutes(
        p->allowance, p->hex, -1, road[p->hex], false, path,
        [this, side](int n) { return occupant[n] > 0 && SideOfPiece(occupant[n]) != side; },
        [this](int n) { return road[n]; }, [&influence](int n) { return influence[n]; },
        [&length](int n, const std::vector<int>& route) {
            const int len = static_cast<int>(route.size());
            // Zero means not reached. Routes of 12, 9 and 7 hexes leave 7, while a lone route of
            // 11 exceeds the capacity and leaves the hex unreached.
            if ((length[n] == 0 || length[n] > len) && len <= ROUTE_CAPACITY) length[n] = len;
        });
    std::vector<int> lit;
    // The search is told only of enemy-held hexes, so those held by the piece's own side are
    // dropped here.
    for (int h = 0; h < HEX_COUNT; ++h) {
        if (length[h] > 0 && occupant[h] == 0) lit.push_back(h);
    }
    return lit;
}

// Checks neither reach nor whether the hex is free: the caller should pick from Reachable(), or
// another piece's occupant entry is overwritten.
void ForwardModel::Move(int id, int hex) {
    ModelPiece* p = Piece(id);
    if (!p || !Functions::IsHex(hex)) return;
    // The old hex is cleared only if it still names this piece, so another piece recorded there is
    // kept.
    if (Functions::IsHex(p->hex) && occupant[p->hex] == id) occupant[p->hex] = 0;
    occupant[hex] = id;
    p->hex = hex;
    p->moved = true;
    // Taking an enemy hex of honour 3 raises the mover's HexScore by 3 and lowers the enemy's by
    // 3.
    owner[hex] = p->side;
}

int ForwardModel::HexScore(Side side) const {
    int sum = 0;
    for (int h = 0; h < HEX_COUNT; ++h) {
        if (owner[h] == side) sum += honour[h];
    }
    return sum;
}

}  // namespace talver
