#include "core/game/Exchange.h"

#include "core/game/Game.h"
#include "core/game/OrderScope.h"
#include "core/platform/INetworkLayer.h"
#include "net/codec/DecodeError.h"
#include "net/codec/MessageReader.h"
#include "net/codec/MessageWriter.h"

namespace talver {

using net::MessageReader;
using net::MessageWriter;

Exchange::Exchange(Game& game, INetworkLayer& net) : game_(game), net_(net), transfer_(game) {
    RegisterOrders();
}

const Exchange::Order& Exchange::Find(std::string_view name) const {
    return orders_.at(byName_.at(name));
}

Side Exchange::SideOf(bool remote) const {
    const Side mine = game_.Player_OnPC();
    if (!remote) return mine;
    return mine == Side::RKKA ? Side::Germany : Side::RKKA;
}

void Exchange::SendLeg(Leg leg, std::vector<uint8_t> bytes) {
    if (!net_.IsRunning()) return;
    if (leg == Leg::ToAll && !net_.IsServer()) return;
    if (leg == Leg::ToHost && net_.IsServer()) return;
    net_.Send(std::move(bytes));
}

void Exchange::Issue(std::string_view name, const OrderArgs& args) {
    const Order& order = Find(name);
    const bool host = net_.IsRunning() && net_.IsServer();
    const uint32_t id = host ? order.toAllId : order.toHostId;
    if (id == 0) return;  // this device never gives this order
    if (order.needsMatch && !game_.Data) {
        game_.LogError(std::string("Приказ не отдан: ") + order.name + ": партия не открыта");
        return;
    }
    if (order.counted && (LeftMatch() || game_.MatchOver())) {
        // A step still pending when the match was left (a hand-over, a delayed answer): the
        // other device will never have it, so this file does not either. After the end of the
        // match there is no step to take.
        game_.HostLog(std::string("Приказ не отдан: ") + order.name +
                      (game_.MatchOver() ? ": партия окончена" : ": партия покинута"));
        return;
    }
    MessageWriter out(id);
    args.Write(out, order.fields);
    std::vector<uint8_t> bytes = std::move(out).Finish();

    // Read back from the bytes sent, through the checks the other device makes.
    const Origin origin{false, SideOf(false)};
    OrderArgs sent;
    try {
        MessageReader in(bytes);
        sent = OrderArgs::Read(in, order.fields);
        if (order.check) order.check(sent, origin);
    } catch (const net::DecodeError& e) {
        game_.LogError(std::string("Приказ не отдан: ") + order.name + ": " + e.what());
        return;
    }
    SendLeg(host ? Leg::ToAll : Leg::ToHost, std::move(bytes));
    const bool applies = order.issuerApplies == IssuerApplies::Always ||
                         (order.issuerApplies == IssuerApplies::HostOnly && host);
    if (applies) {
        Apply(order, sent, origin);
    } else if (order.counted) {
        Settle(origin);
    }
}

void Exchange::Apply(const Order& order, const OrderArgs& args, const Origin& origin) {
    try {
        if (order.replacesMatch) {
            order.apply(args, origin);
        } else {
            // One order, one scope: a failure part-way leaves the file and the memory as before.
            OrderScope scope(game_);
            order.apply(args, origin);
            scope.Commit();
        }
    } catch (const std::exception& e) {
        game_.LogError(std::string(order.name) + ": " + e.what());
    }
    if (OnApplied && order.observed) OnApplied(order.name, origin.remote);
    if (order.counted) Settle(origin);
}

void Exchange::Refuse(const std::string& why) {
    ++refused_;
    game_.LogError("Сообщение отклонено: " + why);
}

void Exchange::RefuseOrder(const Order& order, uint32_t id, const net::DecodeError& e) {
    if (dynamic_cast<const Refusal*>(&e) != nullptr) ++refusedByRules_;
    Refuse(std::string(order.name) + ": " + e.what());
    if (order.counted) Settle({true, SideOf(true)});
    // The device that gave the order is told, so that it does not go on alone believing it done;
    // a report is never answered with another.
    if (id == OrderRefusedServerRpc || id == OrderRefusedClientRpc) return;
    Issue("OrderRefused", {static_cast<int>(id), std::optional<std::string>(e.what())});
}

void Exchange::HoldIncoming() {
    held_.clear();
    holding_ = true;
}

void Exchange::ReleaseIncoming(bool deliver) {
    holding_ = false;
    if (!deliver) held_.clear();
    // A message handled here may hold again: the rest then waits on.
    while (!held_.empty() && !holding_) {
        const auto [sender, message] = std::move(held_.front());
        held_.pop_front();
        OnMessage(sender, message);
    }
}

void Exchange::OnMessage(uint64_t sender, std::span<const uint8_t> message) {
    if (!net_.IsRunning()) return;
    if (holding_) {
        held_.emplace_back(sender, std::vector<uint8_t>(message.begin(), message.end()));
        return;
    }
    try {
        MessageReader in(message);
        auto it = legs_.find(in.Id());
        if (it == legs_.end())
            return Refuse("неизвестный идентификатор " + std::to_string(in.Id()));
        const Order& order = orders_[it->second.order];
        const bool host = net_.IsServer();
        const bool fromTheOther = it->second.leg == Leg::ToHost ? host && sender == CLIENT_CLIENT_ID
                                                                : !host && sender == HOST_CLIENT_ID;
        if (!fromTheOther) {
            return Refuse(std::string(order.name) + " от отправителя " + std::to_string(sender));
        }
        if (!game_.Data && order.needsMatch)
            return Refuse(std::string(order.name) + ": партия ещё не открыта");
        if (awaitingRepair_ && order.counted) {
            // Given on the client's old match, before it took the host's file: dropped.
            game_.HostLog(std::string("Приказ ") + order.name +
                          " до восстановления партии пропущен");
            return;
        }
        const Origin origin{true, SideOf(true)};
        OrderArgs args;
        try {
            args = OrderArgs::Read(in, order.fields);
            if (order.check) order.check(args, origin);
        } catch (const net::DecodeError& e) {
            return RefuseOrder(order, in.Id(), e);
        }
        Apply(order, args, origin);
    } catch (const net::DecodeError& e) {
        Refuse(e.what());
    }
}

// ---- operations ----

void Exchange::MoveToken(int tokenId, int hexId, const IntArray& route, int routeLength) {
    Issue("MoveToken", {tokenId, hexId, route, routeLength});
}

void Exchange::DoRegenFromPanel(Side side, int oldTokenId, int newTokenId, int score) {
    Issue("DoRegenFromPanel", {side, oldTokenId, newTokenId, score});
}

void Exchange::DoRegenFromHex(Side side, int newTokenId, int score, int hex) {
    Issue("DoRegenFromHex", {side, newTokenId, score, hex});
}

void Exchange::DoRegenFromMap(int oldTokenId, int newTokenId) {
    Issue("DoRegenFromMap", {oldTokenId, newTokenId});
}

void Exchange::SetAvia(int hexId, int tokenId) {
    Issue("SetAvia", {hexId, tokenId});
}

void Exchange::ResetAvia(Side side) {
    Issue("ResetAvia", {side});
}

void Exchange::ChangeStep() {
    Issue("ChangeStep", {});
}

void Exchange::RegenDone(Side side, int weather, bool isContinueAfter5) {
    Issue("RegenDone", {side, weather, isContinueAfter5});
}

void Exchange::ChangeControlToDefender(int hex) {
    Issue("ChangeControlToDefender", {hex});
}

void Exchange::ChangeControlToAggressor() {
    Issue("ChangeControlToAggressor", {});
}

void Exchange::SetTokenSelected(int id, bool isOn) {
    Issue("SetTokenSelected", {id, isOn});
}

void Exchange::CancelBattle() {
    Issue("CancelBattle", {});
}

void Exchange::Battle(const IntArray& cubes, const IntArray& aggTokens,
                      const IntArray& aggAviaTokens, const IntArray& defAviaTokens) {
    Issue("Battle", {cubes, aggTokens, aggAviaTokens, defAviaTokens});
}

void Exchange::ScrollMap(Vector2 position, Vector2 pivot, float scale) {
    Issue("ScrollMap", {position, pivot, scale});
}

void Exchange::ShowFinalDialog() {
    Issue("ShowFinalDialog", {});
}

void Exchange::FullQuit(bool isRKKA) {
    Issue("FullQuit", {isRKKA});
}

void Exchange::SendNameToHost(const std::string& clientName) {
    Issue("SendNameToHost", {std::optional<std::string>(clientName)});
}

void Exchange::SendMatchTerms(const MatchTerms& terms) {
    Issue("MatchTerms", {terms.isContinue, std::optional<std::string>(terms.date),
                         std::optional<std::string>(terms.hostName), terms.isRKKA_PlayerOnHost});
}

void Exchange::SendDB(const std::string& name) {
    if (!net_.IsRunning() || !net_.IsServer()) return;
    auto parts = transfer_.Split(name);
    if (!parts) return;
    Issue("SendDB_0", {std::optional<std::vector<uint8_t>>(std::move(parts->first))});
    ++epoch_;  // the match opened from the file sent counts afresh
    Issue("SendDB_1", {std::optional<std::string>(name),
                       std::optional<std::vector<uint8_t>>(std::move(parts->rest))});
}

}  // namespace talver
