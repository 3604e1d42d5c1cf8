#pragma once
// A fresh match on a device pair, with helpers that build small positions: pieces put on chosen
// hexes on both devices, attack and defence flags, the weather, and the declaration of an
// attack through the screens.
//
// The quiet corner of the map around hex 90 holds no piece within four steps at the start, and
// no hex within two steps of it is a road; its neighbours are 91 (E), 106 (SE), 105 (SW),
// 89 (W), 74 (NW) and 75 (NE). The road 295, 296, 297, 298 runs eastwards through another quiet
// part of the map.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/db/DbConnection.h"
#include "core/game/Functions.h"
#include "core/tests/PairFixture.h"

namespace talver::testing {

// Hexes within `radius` steps of hex, hex itself included.
inline std::set<int> Area(int hex, int radius) {
    std::set<int> area{hex};
    for (int r = 0; r < radius; ++r) {
        const std::set<int> inner = area;
        for (int h : inner) {
            for (int n : Functions::GetNeighbours(h)) area.insert(n);
        }
    }
    return area;
}

class PositionTest : public PairTest {
  protected:
    void SetUp() override { StartPair(); }

    std::map<Device*, int> handOvers;  // hand-overs applied per device, once counted

    // Puts the piece on hex at once on both devices (as a retreat would), from wherever it is.
    void Place(int id, int hex) {
        OnBoth([id, hex](Device& d) { d.game.InstantMove(id, d.game.HexOf(TokenOf(d, id)), hex); });
    }
    // Rebuilds what depends on the position: the zones of control on both devices and the
    // attack targets of the acting player.
    void Refresh() {
        OnBoth([](Device& d) {
            d.game.BuildInfluence();
            if (d.game.ActiveSide == d.game.Player_OnPC() && d.game.Phase == Phases::Movement) {
                d.game.HideAllHex();
                d.game.ShowAllAttackedHexes();
            }
        });
    }
    // Marks the piece as having attacked (or defended) this turn on both devices.
    void MarkFlag(int id, const char* column) {
        const std::string sql = std::string("UPDATE Tokens SET ") + column + " = 1 WHERE id = ?1";
        OnBoth([&](Device& d) { d.game.Data->Con().Execute(sql, {id}); });
    }
    void MarkAttacked(int id) { MarkFlag(id, "was_attack"); }
    void MarkDefended(int id) { MarkFlag(id, "was_defense"); }
    void SetWeather(Weather weather) {
        OnBoth([weather](Device& d) {
            d.game.Weather = weather;
            d.game.Data->SetParam(GameParams::Weather, std::string(Name(weather)));
        });
    }
    // The attacking player taps the enemy piece, confirms, and the hand-over arrives.
    void Declare(Device& attacker, int target) {
        ASSERT_TRUE(PlayerInput::TapToken(attacker, target));
        ASSERT_TRUE(attacker.dialog.window.shown) << "no attack offered on " << target;
        ASSERT_TRUE(PlayerInput::Answer(attacker, true));
        pair->Advance(1100);
        ASSERT_TRUE(pair->Settle());
        ASSERT_EQ(attacker.game.Phase, Phases::PrepareDefender);
    }
    // From now on counts, per device, the hand-overs to the defender it applies.
    void CountHandOvers() {
        for (Device* d : {&pair->Host(), &pair->Client()}) {
            d->exchange.OnApplied = [this, d](std::string_view op, bool) {
                if (op == "ChangeControlToDefender") ++handOvers[d];
            };
        }
    }
    // The attacking player taps the enemy piece and confirms: the hand-over is on its way.
    void ConfirmAttack(Device& attacker, int target) {
        ASSERT_TRUE(PlayerInput::TapToken(attacker, target));
        ASSERT_TRUE(PlayerInput::Answer(attacker, true));
        pair->Advance(400);
    }
    // The battle sector stored for a piece on a device; nullopt when it takes no part.
    static std::optional<int> Sector(Device& d, int id) {
        DbQuery q = d.game.Data->Con().Query("SELECT selected FROM Tokens WHERE id = ?1", {id});
        if (!q.Next() || q.Value(0).IsNull()) return std::nullopt;
        return static_cast<int>(std::get<std::int64_t>(q.Value(0).Get()));
    }

    // Hexes the selected piece can reach (a route is stored for them).
    static std::set<int> Reachable(Device& d) {
        std::set<int> hexes;
        for (Hex* cell : d.game.Hexes) {
            if (cell->RouteLength > 0) hexes.insert(cell->Index);
        }
        return hexes;
    }
    static std::vector<int> RouteTo(Device& d, int hex) {
        const Hex& cell = HexAt(d, hex);
        return {cell.Route.begin(), cell.Route.begin() + cell.RouteLength};
    }
};

}  // namespace talver::testing
