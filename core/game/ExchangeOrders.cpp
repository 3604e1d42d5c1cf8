// The table of orders: for each, its messages, the kinds of its parameters, the checks a
// received or issued order passes, and what applying it does.
#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/game/GameView.h"
#include "core/game/Token.h"
#include "net/codec/DecodeError.h"

namespace talver {

namespace {

using F = OrderField;
using Origin = Exchange::Origin;

enum class PieceKind { Any, Ground, Aircraft };

// A hex index of an order must lie on the map.
void MapHex(int hex) {
    if (hex < 0 || hex >= Game::HEX_MAX)
        throw net::DecodeError("гекс " + std::to_string(hex) + " вне карты");
}

// A route: routeLength map hexes at the start of the array.
void CheckRoute(const IntArray& route, int routeLength) {
    const size_t size = route ? route->size() : 0;
    if (routeLength < 0 || static_cast<size_t>(routeLength) > size)
        throw net::DecodeError("длина маршрута " + std::to_string(routeLength) +
                               " при массиве из " + std::to_string(size));
    for (int i = 0; i < routeLength; ++i) MapHex((*route)[i]);
}

// A piece id of an order must name a piece of the match, of the kind the order moves.
void CheckPiece(const Game& game, int id, PieceKind kind = PieceKind::Any) {
    auto it = game.Tokens.find(id);
    if (it == game.Tokens.end()) throw net::DecodeError("неизвестная фишка " + std::to_string(id));
    const bool avia = it->second->IsAvia;
    if ((kind == PieceKind::Ground && avia) || (kind == PieceKind::Aircraft && !avia))
        throw net::DecodeError("фишка " + std::to_string(id) + " не того рода");
}

}  // namespace

void Exchange::RegisterOrders() {
    Game& g = game_;
    Add({"MoveToken",
         MoveTokenServerRpc,
         MoveTokenClientRpc,
         {F::Int, F::Int, F::Ints, F::Int},
         true,
         IssuerApplies::Always,
         false,
         [&g](const OrderArgs& a, const Origin&) {
             CheckPiece(g, a.Int(0), PieceKind::Ground);
             MapHex(a.Int(1));
             CheckRoute(a.Ints(2), a.Int(3));
         },
         [&g](const OrderArgs& a, const Origin&) {
             auto it = g.Tokens.find(a.Int(0));
             if (it == g.Tokens.end()) throw RulesError("нет фишки " + std::to_string(a.Int(0)));
             it->second->MoveToken(a.Int(1), a.IntsOrEmpty(2), a.Int(3));
         }});
    Add({"DoRegenFromPanel",
         DoRegenFromPanelServerRpc,
         DoRegenFromPanelClientRpc,
         {F::Side, F::Int, F::Int, F::Int},
         true,
         IssuerApplies::Always,
         false,
         [&g](const OrderArgs& a, const Origin&) {
             CheckPiece(g, a.Int(1), PieceKind::Ground);
             CheckPiece(g, a.Int(2), PieceKind::Ground);
         },
         [&g](const OrderArgs& a, const Origin&) {
             g.DoRegenFromPanel(a.SideAt(0), a.Int(1), a.Int(2), a.Int(3));
         }});
    Add({"DoRegenFromHex",
         DoRegenFromHexServerRpc,
         DoRegenFromHexClientRpc,
         {F::Side, F::Int, F::Int, F::Int},
         true,
         IssuerApplies::Always,
         false,
         [&g](const OrderArgs& a, const Origin&) {
             CheckPiece(g, a.Int(1), PieceKind::Ground);
             MapHex(a.Int(3));
         },
         [&g](const OrderArgs& a, const Origin&) {
             g.DoRegenFromHex(a.SideAt(0), a.Int(1), a.Int(2), a.Int(3));
         }});
    Add({"DoRegenFromMap",
         DoRegenFromMapServerRpc,
         DoRegenFromMapClientRpc,
         {F::Int, F::Int},
         true,
         IssuerApplies::Always,
         false,
         [&g](const OrderArgs& a, const Origin&) {
             CheckPiece(g, a.Int(0), PieceKind::Ground);
             CheckPiece(g, a.Int(1), PieceKind::Ground);
         },
         [&g](const OrderArgs& a, const Origin&) { g.DoRegenFromMap(a.Int(0), a.Int(1)); }});
    Add({"SetAvia",
         SetAviaServerRpc,
         SetAviaClientRpc,
         {F::Int, F::Int},
         true,
         IssuerApplies::Always,
         false,
         [&g](const OrderArgs& a, const Origin&) {
             MapHex(a.Int(0));
             CheckPiece(g, a.Int(1), PieceKind::Aircraft);
         },
         [&g](const OrderArgs& a, const Origin&) { g.SetAvia(a.Int(0), a.Int(1)); }});
    Add({"ResetAvia",
         ResetAviaServerRpc,
         ResetAviaClientRpc,
         {F::Side},
         true,
         IssuerApplies::Always,
         false,
         {},
         [&g](const OrderArgs& a, const Origin&) { g.ResetAvia(a.SideAt(0)); }});
    Add({"ChangeStep",
         ChangeStepServerRpc,
         ChangeStepClientRpc,
         {},
         true,
         IssuerApplies::Always,
         false,
         {},
         [&g](const OrderArgs&, const Origin&) { g.ChangeStep(); }});
    Add({"RegenDone",
         RegenDoneServerRpc,
         RegenDoneClientRpc,
         {F::Side, F::Int, F::Bool},
         true,
         IssuerApplies::Always,
         false,
         [](const OrderArgs& a, const Origin&) {
             if (a.Int(1) < 0 || a.Int(1) > 3)
                 throw net::DecodeError("неизвестная погода " + std::to_string(a.Int(1)));
         },
         [&g](const OrderArgs& a, const Origin&) {
             g.RegenDone(a.SideAt(0), a.Int(1), a.Bool(2));
         }});
    Add({"ChangeControlToDefender",
         ChangeControlToDefenderServerRpc,
         ChangeControlToDefenderClientRpc,
         {F::Int},
         true,
         IssuerApplies::Always,
         false,
         [](const OrderArgs& a, const Origin&) { MapHex(a.Int(0)); },
         [&g](const OrderArgs& a, const Origin&) { g.ChangeControlToDefender(a.Int(0)); }});
    Add({"ChangeControlToAggressor",
         ChangeControlToAggressorServerRpc,
         ChangeControlToAggressorClientRpc,
         {},
         true,
         IssuerApplies::Always,
         false,
         {},
         [&g](const OrderArgs&, const Origin&) { g.ChangeControlToAggressor(); }});
    Add({"SetTokenSelected",
         SetTokenSelectedServerRpc,
         SetTokenSelectedClientRpc,
         {F::Int, F::Bool},
         true,
         IssuerApplies::Always,
         false,
         [&g](const OrderArgs& a, const Origin&) { CheckPiece(g, a.Int(0)); },
         [&g](const OrderArgs& a, const Origin&) { g.SetTokenSelected(a.Int(0), a.Bool(1)); }});
    Add({"CancelBattle",
         CancelBattleServerRpc,
         CancelBattleClientRpc,
         {},
         true,
         IssuerApplies::Always,
         false,
         {},
         [&g](const OrderArgs&, const Origin&) { g.CancelBattle(); }});
    Add({"Battle",
         BattleServerRpc,
         BattleClientRpc,
         {F::Ints, F::Ints, F::Ints, F::Ints},
         true,
         IssuerApplies::Always,
         false,
         {},
         [&g](const OrderArgs& a, const Origin&) {
             g.Battle(a.IntsOrEmpty(0), a.IntsOrEmpty(1), a.IntsOrEmpty(2), a.IntsOrEmpty(3));
         }});
    // The other player's view, shown as it is; the client's own view stays its own.
    Add({"ScrollMap",
         ScrollMapServerRpc,
         ScrollMapClientRpc,
         {F::Vector2, F::Vector2, F::Float},
         false,
         IssuerApplies::HostOnly,
         false,
         {},
         [&g](const OrderArgs& a, const Origin&) {
             if (g.View != nullptr) g.View->ScrollMap(a.Vec(0), a.Vec(1), a.Float(2));
         }});
    Add({"ShowFinalDialog",
         ShowFinalDialogServerRpc,
         ShowFinalDialogClientRpc,
         {},
         true,
         IssuerApplies::Always,
         false,
         {},
         [&g](const OrderArgs&, const Origin&) { g.ShowFinalDialog(true); }});
    Add({"FullQuit",
         FullQuitServerRpc,
         FullQuitClientRpc,
         {F::Bool},
         false,
         IssuerApplies::Always,
         false,
         {},
         [&g](const OrderArgs& a, const Origin&) { g.FullQuit(a.Bool(0)); }});
    // The saved match, host to client: the first part, then the rest and the file's name.
    Add({"SendDB_0",
         0,
         SendDB_0_ClientRpc,
         {F::Bytes},
         false,
         IssuerApplies::Never,
         true,
         {},
         [this](const OrderArgs& a, const Origin&) { transfer_.ReceiveFirst(a.Bytes(0)); }});
    Add({"SendDB_1",
         0,
         SendDB_1_ClientRpc,
         {F::Text, F::Bytes},
         false,
         IssuerApplies::Always,
         true,
         {},
         [this](const OrderArgs& a, const Origin& origin) {
             if (origin.remote) {
                 transfer_.ReceiveSecond(a.Text(0), a.Bytes(1));
             } else {
                 transfer_.OpenSent(a.Text(0));
             }
         }});
    Add({"SendNameToHost",
         SendNameToHostServerRpc,
         0,
         {F::Text},
         false,
         IssuerApplies::Never,
         false,
         {},
         [&g](const OrderArgs& a, const Origin&) { g.SendNameToHost(a.Text(0)); }});
    // Not an order of the match: the terms open the match file, so they run outside any order's
    // scope.
    Add({"MatchTerms",
         0,
         MatchTermsClientRpc,
         {F::Bool, F::Text, F::Text, F::Bool},
         false,
         IssuerApplies::Never,
         true,
         {},
         [this](const OrderArgs& a, const Origin&) {
             if (OnMatchTerms) OnMatchTerms({a.Bool(0), a.Text(1), a.Text(2), a.Bool(3)});
         }});
}

}  // namespace talver
