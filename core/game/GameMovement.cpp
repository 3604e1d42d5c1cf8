// Movement: selecting a piece, the route search, the move order and instant moves.
#include <algorithm>

#include "core/db/DbConnection.h"
#include "core/game/Exchange.h"
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/RouteSearch.h"
#include "core/game/Token.h"

namespace talver {

// Turns a click on a piece into a route display or an attack question, and a later click on a
// reachable hex into a move order. Selecting an own piece that has not moved fills Route and
// RouteLength of the cells, and AfterClickHex reads them back from the clicked cell. SelectedToken
// and those cell routes are the state shared between the two clicks; SpotHide drops both. Forced
// relocations go through InstantMove, which needs no route.
void Game::SelectForMovement(Token& token, bool isMoved) {
    if (token.Side() == Player_OnPC()) {
        if (isMoved) {
            SpotHide();
        } else {
            SpotGenerate(token);
        }
        // Set after the branch because SpotHide has just cleared it. The overlay below likewise
        // has to follow HideAllHex, which both branches reach and which would switch it off.
        SelectedToken = &token;
        const int hex = HexOf(token);
        if (hex >= 0) Hexes[hex]->Show(HexTypes::Selected, true);
        ShowAllAttackedHexes();
        return;
    }
    // An attack declared a moment ago is being handed over: no second one meanwhile.
    if (!IsUnderAttackToken(token) || UnderAttack != 0) return;
    // The answer comes later, so the id is captured instead of the reference, and the piece is
    // looked up again then.
    const int id = token.Id;
    View->AskAboutPieces("<align=center>Атаковать фишку " + std::to_string(id) + "?</align>", {id},
                         [this, id] {
                             auto it = Tokens.find(id);
                             if (it == Tokens.end()) return;
                             PrepareToAttackAsync(PixelOf(*it->second), id, HexOf(*it->second));
                         },
                         {});
}

void Game::SpotGenerate(Token& go) {
    SelectedToken = &go;
    // Has to precede the search: it zeroes RouteLength, and BuildAllRoutes keeps an older route
    // that is no longer than the new one.
    HideAllHex();
    SpotHexes.clear();
    const int hex = HexOf(go);
    if (hex < 0) return;
    BuildAllRoutes(go.Distance, hex, -1, Hexes[hex]->IsRoad, false);
}

// Supplies SearchRoutes with the map's rules and records each path it reports. Only hexes held by
// the other side count as occupied here, so AfterClickHex itself rejects a destination where an
// own piece stands.
void Game::BuildAllRoutes(int z, int hex, int direct, bool isRoad, bool isBonus) {
    const Side mine = Player_OnPC();
    SearchRoutes(
        z, hex, direct, isRoad, isBonus, SpotHexes,
        [this, mine](int n) {
            const Token* occupant = TokenOnHex(n);
            return occupant && occupant->Side() != mine;
        },
        [this](int n) { return Hexes[n]->IsRoad; }, [this](int n) { return Influence[n]; },
        [this](int n, const std::vector<int>& path) {
            Hex& cell = *Hexes[n];
            cell.Show(HexTypes::Available, true);
            const int length = static_cast<int>(path.size());
            // Zero means no route yet. A path of 4 replaces one of 6, while an equal length leaves
            // the first found. The capacity test keeps the copy inside the fixed Route array.
            if ((cell.RouteLength == 0 || cell.RouteLength > length) &&
                length <= Hex::ROUTE_CAPACITY) {
                std::copy(path.begin(), path.end(), cell.Route.begin());
                cell.RouteLength = length;
            }
        });
}

void Game::AfterClickHex(Hex& hex) {
    if (Phase == Phases::Regen) {
        if (SelectedToken) {
            CancelRegenSelect();
            return;
        }
        if (hex.IsRegenEnable) {
            View->FillRegenPanel(Data->GetAllRegen(Player_OnPC(), MyScore()), hex.Index);
        }
        View->ShowRegenPanel(hex.IsRegenEnable);
        return;
    }
    if (Phase != Phases::Movement || !SelectedToken || hex.Token != 0) return;
    if (hex.RouteLength > 0) {
        Token& token = *SelectedToken;
        HostLog("Перемещение фишки " + std::to_string(token.Id) + " из гекса " +
                std::to_string(HexOf(token)) + " в гекс " + std::to_string(hex.Index) + ".");
        // The whole fixed array is copied; only its first RouteLength entries belong to this
        // route.
        std::vector<int> route(hex.Route.begin(), hex.Route.end());
        Exchange.Issue(MoveTokenOrder{token.Id, hex.Index, route, hex.RouteLength});
    }
    // Also reached for a hex without a route, so clicking an empty hex out of reach deselects the
    // piece.
    SpotHide();
    ShowAllAttackedHexes();
}

bool Game::IsUnderAttackToken(const Token& token) const {
    return std::find(UnderAttackTokens.begin(), UnderAttackTokens.end(), token.Id) !=
           UnderAttackTokens.end();
}

void Game::SetTokenPosition(int id, int pos) {
    Data->SetTokenPosition(id, pos, false);
    RecomputeHexScores();
    ShowScores();
}

// Clears fromHex without checking who stands there, so in a chain the piece ahead must move first,
// as Retreat does with the friendly neighbour. An index off the map skips its cell.
void Game::InstantMove(int token, int fromHex, int toHex) {
    if (fromHex >= 0 && fromHex < HEX_MAX) Hexes[fromHex]->Token = 0;
    if (toHex >= 0 && toHex < HEX_MAX) Hexes[toHex]->Token = token;
    Data->SetTokenPosition(token, toHex, false);
    RecomputeHexScores();
    if (auto it = Tokens.find(token); it != Tokens.end()) it->second->VisualSetInHex(toHex);
}

int Game::GetFreeHex(int hex) const {
    auto isFree = [this](int h) { return Hexes[h]->Token == 0; };
    for (int d = 0; d < 6; ++d) {
        // One sector is finished before the next: the neighbour, then the hex straight behind it,
        // then the one a turn further. A free hex two steps away in sector 0 therefore wins over a
        // free neighbour in sector 1.
        int n = -1;
        if (!Functions::GetNeiPos(hex, static_cast<Direct>(d), n)) continue;
        if (isFree(n)) return n;
        int m = -1;
        if (Functions::GetNeiPos(n, static_cast<Direct>(d), m) && isFree(m)) return m;
        if (Functions::GetNeiPos(n, static_cast<Direct>((d + 1) % 6), m) && isFree(m)) return m;
    }
    // Both rings taken: the nearest free hex further out, ring by ring in the same sector
    // order, so that both devices choose the same one. Ring 2 is walked again for the hexes
    // whose sector starts off the map.
    for (int ring = 2; ring <= 2 * Functions::ROW_MAX; ++ring) {
        for (int h : Functions::GetRing(hex, ring)) {
            if (isFree(h)) return h;
        }
    }
    throw RulesError("Не найден ни один свободный гекс вокруг " + std::to_string(hex) + ".");
}

void Game::SpotHide() {
    SelectedToken = nullptr;
    HideAllHex();
}

void Game::HideAllHex() {
    for (Hex* cell : Hexes) {
        // Zero alone marks the route as absent; the old entries of Route stay in place.
        cell->RouteLength = 0;
        cell->Show(HexTypes::Off, true);
    }
}

}  // namespace talver
