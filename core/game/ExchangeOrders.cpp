// The match's orders (Orders.h): the checks a received or issued order passes, and what applying
// it does.
#include <algorithm>
#include <initializer_list>

#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/game/GameView.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "net/codec/DecodeError.h"

namespace talver {

namespace {

using Origin = OrderOrigin;

enum class PieceKind { Any, Ground, Aircraft };

// A hex index of an order must lie on the map.
void MapHex(int hex) {
    if (hex < 0 || hex >= Game::HEX_MAX)
        throw net::DecodeError("гекс " + std::to_string(hex) + " вне карты");
}

// A route: routeLength map hexes at the start of the array.
void CheckRoute(const std::vector<int>& route, int routeLength) {
    const size_t size = route.size();
    if (routeLength < 0 || static_cast<size_t>(routeLength) > size)
        throw net::DecodeError("длина маршрута " + std::to_string(routeLength) +
                               " при массиве из " + std::to_string(size));
    for (int i = 0; i < routeLength; ++i) MapHex(route[i]);
}

// A piece id of an order must name a piece of the match, of the kind the order moves.
void CheckPiece(const Game& game, int id, PieceKind kind = PieceKind::Any) {
    auto it = game.Tokens.find(id);
    if (it == game.Tokens.end()) throw net::DecodeError("неизвестная фишка " + std::to_string(id));
    const bool avia = it->second->IsAvia;
    if ((kind == PieceKind::Ground && avia) || (kind == PieceKind::Aircraft && !avia))
        throw net::DecodeError("фишка " + std::to_string(id) + " не того рода");
}

// ---- checks against the rules state: whose step it is, which phase, the last turn ----

using Refusal = OrderRefusal;

std::string SideText(Side side) {
    return std::string(Name(side));
}

void CheckPhase(const Game& g, std::initializer_list<Phases> phases) {
    if (std::find(phases.begin(), phases.end(), g.Phase) == phases.end()) {
        throw Refusal("фаза " + std::to_string(static_cast<int>(g.Phase)) + " не допускает приказ");
    }
}

// The order's side acts now: its phase and its step.
void CheckStep(const Game& g, const Origin& o, std::initializer_list<Phases> phases) {
    CheckPhase(g, phases);
    if (g.ActiveSide != o.side)
        throw Refusal("ход стороны " + SideText(g.ActiveSide) + ", а не " + SideText(o.side));
}

// In the replacement phase each side acts until it has pressed "done".
void CheckRegenStep(const Game& g, const Origin& o) {
    CheckPhase(g, {Phases::Regen});
    if (g.ActiveSide != Side::None && g.ActiveSide != o.side)
        throw Refusal("сторона " + SideText(o.side) + " уже закончила пополнение");
}

void CheckSide(Side side, const Origin& o) {
    if (side != o.side)
        throw Refusal("приказ за сторону " + SideText(side) + " от стороны " + SideText(o.side));
}

// The piece (known to be of the match) belongs to the order's side.
void CheckOwnPiece(const Game& g, int id, const Origin& o) {
    CheckSide(g.Tokens.at(id)->Side(), o);
}

void CheckAggressor(const Game& g, const Origin& o) {
    if (g.Aggressor != o.side) throw Refusal("сторона " + SideText(o.side) + " не атакует");
}

const std::initializer_list<Phases> kPreparation = {Phases::PrepareDefender,
                                                    Phases::PrepareAggressor};

// A replacement of the order's side, whose piece `id` is its own.
void CheckRegenOfSide(const Game& g, Side side, int id, const Origin& o) {
    CheckPiece(g, id, PieceKind::Ground);
    CheckSide(side, o);
    CheckRegenStep(g, o);
    CheckOwnPiece(g, id, o);
}

// Only the Wehrmacht player's answer to the turn-5 question ends a match early.
void CheckShortEnd(const Game& g, const Origin& o) {
    CheckPhase(g, {Phases::Regen});
    if (g.Turn != 5 || o.side != Side::Germany) throw Refusal("досрочный конец не к месту");
}

}  // namespace

void MoveTokenOrder::Check(const Game& g, const Origin& from) const {
    CheckPiece(g, tokenId, PieceKind::Ground);
    MapHex(hexId);
    CheckRoute(route, routeLength);
    CheckStep(g, from, {Phases::Movement});
    CheckOwnPiece(g, tokenId, from);
}

void MoveTokenOrder::Apply(Game& g) const {
    auto it = g.Tokens.find(tokenId);
    if (it == g.Tokens.end()) throw RulesError("нет фишки " + std::to_string(tokenId));
    it->second->MoveToken(hexId, route, routeLength);
}

void DoRegenFromPanelOrder::Check(const Game& g, const Origin& from) const {
    CheckPiece(g, newTokenId, PieceKind::Ground);
    CheckRegenOfSide(g, side, oldTokenId, from);
}

void DoRegenFromPanelOrder::Apply(Game& g) const {
    g.DoRegenFromPanel(side, oldTokenId, newTokenId, score);
}

void DoRegenFromHexOrder::Check(const Game& g, const Origin& from) const {
    MapHex(hex);
    CheckRegenOfSide(g, side, newTokenId, from);
}

void DoRegenFromHexOrder::Apply(Game& g) const {
    g.DoRegenFromHex(side, newTokenId, score, hex);
}

void DoRegenFromMapOrder::Check(const Game& g, const Origin& from) const {
    CheckPiece(g, oldTokenId, PieceKind::Ground);
    CheckPiece(g, newTokenId, PieceKind::Ground);
    CheckRegenStep(g, from);
    CheckOwnPiece(g, oldTokenId, from);
    CheckOwnPiece(g, newTokenId, from);
}

void DoRegenFromMapOrder::Apply(Game& g) const {
    g.DoRegenFromMap(oldTokenId, newTokenId);
}

void SetAviaOrder::Check(const Game& g, const Origin& from) const {
    MapHex(hexId);
    CheckPiece(g, tokenId, PieceKind::Aircraft);
    CheckStep(g, from, kPreparation);
    CheckOwnPiece(g, tokenId, from);
}

void SetAviaOrder::Apply(Game& g) const {
    g.SetAvia(hexId, tokenId);
}

void ResetAviaOrder::Check(const Game& g, const Origin& from) const {
    CheckStep(g, from, kPreparation);
    CheckSide(side, from);
}

void ResetAviaOrder::Apply(Game& g) const {
    g.ResetAvia(side);
}

void ChangeStepOrder::Check(const Game& g, const Origin& from) const {
    CheckStep(g, from, {Phases::Movement});
}

void ChangeStepOrder::Apply(Game& g) const {
    g.ChangeStep();
}

void RegenDoneOrder::Check(const Game& g, const Origin& from) const {
    if (weather < 0 || weather > 3)
        throw net::DecodeError("неизвестная погода " + std::to_string(weather));
    CheckPhase(g, {Phases::Regen});
    if (g.Turn >= Game::TURN_MAX)
        throw Refusal("ход " + std::to_string(g.Turn) + " последний: следующего хода нет");
    if (isContinueAfter5) {
        // The Wehrmacht player's answer to the turn-5 question: go on.
        if (g.Turn != 5 || from.side != Side::Germany || g.ActiveSide != Side::Germany)
            throw Refusal("продолжение после 5 хода не к месту");
        return;
    }
    CheckSide(side, from);
    CheckRegenStep(g, from);
}

void RegenDoneOrder::Apply(Game& g) const {
    g.RegenDone(side, weather, isContinueAfter5);
}

// The attacker's side acts and the attacked hex holds a piece of the other side.
void ChangeControlToDefenderOrder::Check(const Game& g, const Origin& from) const {
    MapHex(hex);
    CheckStep(g, from, {Phases::Movement});
    const int id = g.Hexes[hex] != nullptr ? g.Hexes[hex]->Token : 0;
    auto it = g.Tokens.find(id);
    if (it == g.Tokens.end() || it->second->Side() == from.side)
        throw Refusal("в гексе " + std::to_string(hex) + " нет фишки противника");
}

void ChangeControlToDefenderOrder::Apply(Game& g) const {
    g.ChangeControlToDefender(hex);
}

void ChangeControlToAggressorOrder::Check(const Game& g, const Origin& from) const {
    CheckStep(g, from, {Phases::PrepareDefender});
}

void ChangeControlToAggressorOrder::Apply(Game& g) const {
    g.ChangeControlToAggressor();
}

void SetTokenSelectedOrder::Check(const Game& g, const Origin& from) const {
    CheckPiece(g, id);
    CheckStep(g, from, kPreparation);
    CheckOwnPiece(g, id, from);
}

void SetTokenSelectedOrder::Apply(Game& g) const {
    g.SetTokenSelected(id, isOn);
}

// The aggressor ends its attack, fought or not, in either step of the preparation.
void CancelBattleOrder::Check(const Game& g, const Origin& from) const {
    CheckPhase(g, kPreparation);
    CheckAggressor(g, from);
}

void CancelBattleOrder::Apply(Game& g) const {
    g.CancelBattle();
}

void BattleOrder::Check(const Game& g, const Origin& from) const {
    CheckStep(g, from, {Phases::PrepareAggressor});
    CheckAggressor(g, from);
}

void BattleOrder::Apply(Game& g) const {
    g.Battle(cubes, aggTokens, aggAviaTokens, defAviaTokens);
}

void ScrollMapOrder::Apply(Game& g) const {
    g.View->ScrollMap(position, pivot, scale);
}

void ShowFinalDialogOrder::Check(const Game& g, const Origin& from) const {
    CheckShortEnd(g, from);
}

void ShowFinalDialogOrder::Apply(Game& g) const {
    g.ShowFinalDialog(true);
}

void FullQuitOrder::Apply(Game& g) const {
    g.FullQuit(isRKKA);
}

void SendNameToHostOrder::Apply(Game& g) const {
    g.SendNameToHost(clientName);
}

}  // namespace talver
