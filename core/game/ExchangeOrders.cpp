// The table of orders: for each, its messages, the kinds of its parameters, the checks a
// received or issued order passes, and what applying it does.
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

// ---- checks against the rules state: whose step it is, which phase, the last turn ----

using Refusal = Exchange::Refusal;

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

// Text from the other device, with control characters shown as '?', for the log.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

// ---- the checks of each order ----

void CheckMove(const Game& g, const OrderArgs& a, const Origin& o) {
    CheckPiece(g, a.Int(0), PieceKind::Ground);
    MapHex(a.Int(1));
    CheckRoute(a.Ints(2), a.Int(3));
    CheckStep(g, o, {Phases::Movement});
    CheckOwnPiece(g, a.Int(0), o);
}

// DoRegenFromPanel (side, damaged, reserve, score) and DoRegenFromHex (side, new, score, hex).
void CheckRegenOfSide(const Game& g, const OrderArgs& a, const Origin& o) {
    CheckPiece(g, a.Int(1), PieceKind::Ground);
    CheckSide(a.SideAt(0), o);
    CheckRegenStep(g, o);
    CheckOwnPiece(g, a.Int(1), o);
}

void CheckRegenFromMap(const Game& g, const OrderArgs& a, const Origin& o) {
    CheckPiece(g, a.Int(0), PieceKind::Ground);
    CheckPiece(g, a.Int(1), PieceKind::Ground);
    CheckRegenStep(g, o);
    CheckOwnPiece(g, a.Int(0), o);
    CheckOwnPiece(g, a.Int(1), o);
}

void CheckSetAvia(const Game& g, const OrderArgs& a, const Origin& o) {
    MapHex(a.Int(0));
    CheckPiece(g, a.Int(1), PieceKind::Aircraft);
    CheckStep(g, o, kPreparation);
    CheckOwnPiece(g, a.Int(1), o);
}

void CheckRegenDone(const Game& g, const OrderArgs& a, const Origin& o) {
    if (a.Int(1) < 0 || a.Int(1) > 3)
        throw net::DecodeError("неизвестная погода " + std::to_string(a.Int(1)));
    CheckPhase(g, {Phases::Regen});
    if (g.Turn >= Game::TURN_MAX)
        throw Refusal("ход " + std::to_string(g.Turn) + " последний: следующего хода нет");
    if (a.Bool(2)) {
        // The Wehrmacht player's answer to the turn-5 question: go on.
        if (g.Turn != 5 || o.side != Side::Germany || g.ActiveSide != Side::Germany)
            throw Refusal("продолжение после 5 хода не к месту");
        return;
    }
    CheckSide(a.SideAt(0), o);
    CheckRegenStep(g, o);
}

// The attacker's side acts and the attacked hex holds a piece of the other side.
void CheckAttack(const Game& g, const OrderArgs& a, const Origin& o) {
    const int hex = a.Int(0);
    MapHex(hex);
    CheckStep(g, o, {Phases::Movement});
    const int id = g.Hexes[hex] != nullptr ? g.Hexes[hex]->Token : 0;
    auto it = g.Tokens.find(id);
    if (it == g.Tokens.end() || it->second->Side() == o.side)
        throw Refusal("в гексе " + std::to_string(hex) + " нет фишки противника");
}

void CheckTick(const Game& g, const OrderArgs& a, const Origin& o) {
    CheckPiece(g, a.Int(0));
    CheckStep(g, o, kPreparation);
    CheckOwnPiece(g, a.Int(0), o);
}

// Only the Wehrmacht player's answer to the turn-5 question ends a match early.
void CheckShortEnd(const Game& g, const Origin& o) {
    CheckPhase(g, {Phases::Regen});
    if (g.Turn != 5 || o.side != Side::Germany) throw Refusal("досрочный конец не к месту");
}

}  // namespace

Exchange::Order& Exchange::Add(const char* name, uint32_t toHostId, uint32_t toAllId,
                               std::vector<OrderField> fields) {
    const size_t index = orders_.size();
    if (toHostId != 0) legs_.emplace(toHostId, LegOf{index, Leg::ToHost});
    if (toAllId != 0) legs_.emplace(toAllId, LegOf{index, Leg::ToAll});
    byName_.emplace(name, index);
    Order& order = orders_.emplace_back();
    order.name = name;
    order.toHostId = toHostId;
    order.toAllId = toAllId;
    order.fields = std::move(fields);
    return order;
}

void Exchange::RegisterOrders() {
    Game& g = game_;
    // Each entry is complete before the next is added.
    Order* o = &Add("MoveToken", MoveTokenServerRpc, MoveTokenClientRpc,
                    {F::Int, F::Int, F::Ints, F::Int});
    o->check = [&g](const OrderArgs& a, const Origin& from) { CheckMove(g, a, from); };
    o->apply = [&g](const OrderArgs& a, const Origin&) {
        auto it = g.Tokens.find(a.Int(0));
        if (it == g.Tokens.end()) throw RulesError("нет фишки " + std::to_string(a.Int(0)));
        it->second->MoveToken(a.Int(1), a.IntsOrEmpty(2), a.Int(3));
    };

    o = &Add("DoRegenFromPanel", DoRegenFromPanelServerRpc, DoRegenFromPanelClientRpc,
             {F::Side, F::Int, F::Int, F::Int});
    o->check = [&g](const OrderArgs& a, const Origin& from) {
        CheckPiece(g, a.Int(2), PieceKind::Ground);
        CheckRegenOfSide(g, a, from);
    };
    o->apply = [&g](const OrderArgs& a, const Origin&) {
        g.DoRegenFromPanel(a.SideAt(0), a.Int(1), a.Int(2), a.Int(3));
    };

    o = &Add("DoRegenFromHex", DoRegenFromHexServerRpc, DoRegenFromHexClientRpc,
             {F::Side, F::Int, F::Int, F::Int});
    o->check = [&g](const OrderArgs& a, const Origin& from) {
        MapHex(a.Int(3));
        CheckRegenOfSide(g, a, from);
    };
    o->apply = [&g](const OrderArgs& a, const Origin&) {
        g.DoRegenFromHex(a.SideAt(0), a.Int(1), a.Int(2), a.Int(3));
    };

    o = &Add("DoRegenFromMap", DoRegenFromMapServerRpc, DoRegenFromMapClientRpc, {F::Int, F::Int});
    o->check = [&g](const OrderArgs& a, const Origin& from) { CheckRegenFromMap(g, a, from); };
    o->apply = [&g](const OrderArgs& a, const Origin&) { g.DoRegenFromMap(a.Int(0), a.Int(1)); };

    o = &Add("SetAvia", SetAviaServerRpc, SetAviaClientRpc, {F::Int, F::Int});
    o->check = [&g](const OrderArgs& a, const Origin& from) { CheckSetAvia(g, a, from); };
    o->apply = [&g](const OrderArgs& a, const Origin&) { g.SetAvia(a.Int(0), a.Int(1)); };

    o = &Add("ResetAvia", ResetAviaServerRpc, ResetAviaClientRpc, {F::Side});
    o->check = [&g](const OrderArgs& a, const Origin& from) {
        CheckStep(g, from, kPreparation);
        CheckSide(a.SideAt(0), from);
    };
    o->apply = [&g](const OrderArgs& a, const Origin&) { g.ResetAvia(a.SideAt(0)); };

    o = &Add("ChangeStep", ChangeStepServerRpc, ChangeStepClientRpc, {});
    o->check = [&g](const OrderArgs&, const Origin& from) {
        CheckStep(g, from, {Phases::Movement});
    };
    o->apply = [&g](const OrderArgs&, const Origin&) { g.ChangeStep(); };

    o = &Add("RegenDone", RegenDoneServerRpc, RegenDoneClientRpc, {F::Side, F::Int, F::Bool});
    o->check = [&g](const OrderArgs& a, const Origin& from) { CheckRegenDone(g, a, from); };
    o->apply = [&g](const OrderArgs& a, const Origin&) {
        g.RegenDone(a.SideAt(0), a.Int(1), a.Bool(2));
    };

    o = &Add("ChangeControlToDefender", ChangeControlToDefenderServerRpc,
             ChangeControlToDefenderClientRpc, {F::Int});
    o->check = [&g](const OrderArgs& a, const Origin& from) { CheckAttack(g, a, from); };
    o->apply = [&g](const OrderArgs& a, const Origin&) { g.ChangeControlToDefender(a.Int(0)); };

    o = &Add("ChangeControlToAggressor", ChangeControlToAggressorServerRpc,
             ChangeControlToAggressorClientRpc, {});
    o->check = [&g](const OrderArgs&, const Origin& from) {
        CheckStep(g, from, {Phases::PrepareDefender});
    };
    o->apply = [&g](const OrderArgs&, const Origin&) { g.ChangeControlToAggressor(); };

    o = &Add("SetTokenSelected", SetTokenSelectedServerRpc, SetTokenSelectedClientRpc,
             {F::Int, F::Bool});
    o->check = [&g](const OrderArgs& a, const Origin& from) { CheckTick(g, a, from); };
    o->apply = [&g](const OrderArgs& a, const Origin&) { g.SetTokenSelected(a.Int(0), a.Bool(1)); };

    // The aggressor ends its attack, fought or not, in either step of the preparation.
    o = &Add("CancelBattle", CancelBattleServerRpc, CancelBattleClientRpc, {});
    o->check = [&g](const OrderArgs&, const Origin& from) {
        CheckPhase(g, kPreparation);
        CheckAggressor(g, from);
    };
    o->apply = [&g](const OrderArgs&, const Origin&) { g.CancelBattle(); };

    o = &Add("Battle", BattleServerRpc, BattleClientRpc, {F::Ints, F::Ints, F::Ints, F::Ints});
    o->check = [&g](const OrderArgs&, const Origin& from) {
        CheckStep(g, from, {Phases::PrepareAggressor});
        CheckAggressor(g, from);
    };
    o->apply = [&g](const OrderArgs& a, const Origin&) {
        g.Battle(a.IntsOrEmpty(0), a.IntsOrEmpty(1), a.IntsOrEmpty(2), a.IntsOrEmpty(3));
    };

    // The other player's view, shown as it is; the client's own view stays its own.
    o = &Add("ScrollMap", ScrollMapServerRpc, ScrollMapClientRpc,
             {F::Vector2, F::Vector2, F::Float});
    o->needsMatch = false;
    o->counted = false;
    o->issuerApplies = IssuerApplies::HostOnly;
    o->apply = [&g](const OrderArgs& a, const Origin&) {
        if (g.View != nullptr) g.View->ScrollMap(a.Vec(0), a.Vec(1), a.Float(2));
    };

    o = &Add("ShowFinalDialog", ShowFinalDialogServerRpc, ShowFinalDialogClientRpc, {});
    o->check = [&g](const OrderArgs&, const Origin& from) { CheckShortEnd(g, from); };
    o->apply = [&g](const OrderArgs&, const Origin&) { g.ShowFinalDialog(true); };

    o = &Add("FullQuit", FullQuitServerRpc, FullQuitClientRpc, {F::Bool});
    o->needsMatch = false;
    o->counted = false;
    o->apply = [&g](const OrderArgs& a, const Origin&) { g.FullQuit(a.Bool(0)); };

    // The saved match, host to client: the first part, then the rest and the file's name.
    o = &Add("SendDB_0", 0, SendDB_0_ClientRpc, {F::Bytes});
    o->needsMatch = false;
    o->counted = false;
    o->issuerApplies = IssuerApplies::Never;
    o->replacesMatch = true;
    o->apply = [this](const OrderArgs& a, const Origin&) { transfer_.ReceiveFirst(a.Bytes(0)); };

    o = &Add("SendDB_1", 0, SendDB_1_ClientRpc, {F::Text, F::Bytes});
    o->needsMatch = false;
    o->counted = false;
    o->replacesMatch = true;
    o->apply = [this](const OrderArgs& a, const Origin& from) {
        if (!from.remote) return transfer_.OpenSent(a.Text(0));
        const bool hadMatch = game_.Data != nullptr;
        ++epoch_;
        try {
            transfer_.ReceiveSecond(a.Text(0), a.Bytes(1));
        } catch (...) {
            AfterFileTaken(hadMatch);
            throw;
        }
        AfterFileTaken(hadMatch);
        if (hadMatch && game_.Data) TellRepaired();
    };

    // Counted as an order of the match: both files hold the client's name once it is applied.
    o = &Add("SendNameToHost", SendNameToHostServerRpc, 0, {F::Text});
    o->needsMatch = false;
    o->issuerApplies = IssuerApplies::Never;
    o->apply = [&g](const OrderArgs& a, const Origin&) { g.SendNameToHost(a.Text(0)); };

    // Not an order of the match: the terms open the match file, so they run outside any order's
    // scope.
    o = &Add("MatchTerms", 0, MatchTermsClientRpc, {F::Bool, F::Text, F::Text, F::Bool});
    o->needsMatch = false;
    o->counted = false;
    o->issuerApplies = IssuerApplies::Never;
    o->replacesMatch = true;
    o->observed = false;
    o->apply = [this](const OrderArgs& a, const Origin&) {
        if (OnMatchTerms) OnMatchTerms({a.Bool(0), a.Text(1), a.Text(2), a.Bool(3)});
    };

    // The other device refused an order of this one: it is logged and counted.
    o = &Add("OrderRefused", OrderRefusedServerRpc, OrderRefusedClientRpc, {F::Int, F::Text});
    o->needsMatch = false;
    o->counted = false;
    o->issuerApplies = IssuerApplies::Never;
    o->replacesMatch = true;
    o->observed = false;
    o->apply = [this](const OrderArgs& a, const Origin&) {
        ++refusedByOther_;
        const auto it = legs_.find(static_cast<uint32_t>(a.Int(0)));
        const std::string name =
            it != legs_.end() ? orders_[it->second.order].name : std::to_string(a.Int(0));
        game_.LogError("Другое устройство отклонило приказ " + name + ": " + Printable(a.Text(1)));
    };

    // The other device's digest of its match after an order it settled.
    o = &Add("MatchDigest", MatchDigestServerRpc, MatchDigestClientRpc,
             {F::Int, F::Int, F::Int, F::Text});
    o->needsMatch = false;
    o->counted = false;
    o->issuerApplies = IssuerApplies::Never;
    o->replacesMatch = true;
    o->observed = false;
    o->apply = [this](const OrderArgs& a, const Origin&) {
        OnDigest({a.Int(0), a.Int(1), a.Int(2), a.Text(3)});
    };
}

}  // namespace talver
