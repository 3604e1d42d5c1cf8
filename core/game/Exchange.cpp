#include "core/game/Exchange.h"

#include "core/db/DataError.h"
#include "core/game/Game.h"
#include "core/game/OrderScope.h"
#include "core/platform/INetworkLayer.h"
#include "net/codec/DecodeError.h"
#include "net/codec/MessageReader.h"

namespace talver {

using net::MessageReader;
using Origin = Exchange::Origin;

namespace {

// Text from the other device, with control characters shown as '?', for the log.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

}  // namespace

Exchange::Exchange(Game& game, INetworkLayer& net) : game_(game), net_(net), transfer_(game) {
    Register(AllOrders{});
}

template <class... O>
void Exchange::Register(OrderTable<O...>) {
    (Add(O::Info, FieldKinds<O>(), &Exchange::Receive<O>), ...);
}

void Exchange::Add(const OrderInfo& info, std::vector<OrderField> fields,
                   void (Exchange::*receive)(MessageReader&, const Origin&)) {
    const size_t index = orders_.size();
    if (info.toHostId != 0) legs_.emplace(info.toHostId, LegOf{index, Leg::ToHost});
    if (info.toAllId != 0) legs_.emplace(info.toAllId, LegOf{index, Leg::ToAll});
    orders_.push_back(Order{info, std::move(fields), receive});
}

template <class O>
void Exchange::Receive(MessageReader& in, const Origin& from) {
    O order;
    try {
        order = DecodeOrder<O>(in);
        Check(order, from);
    } catch (const net::DecodeError& e) {
        return RefuseOrder(O::Info, in.Id(), e);
    }
    Apply(order, from);
}

// There are two sides, so the remote one is whichever this device does not play.
Side Exchange::SideOf(bool remote) const {
    const Side mine = game_.Player_OnPC();
    if (!remote) return mine;
    return mine == Side::RKKA ? Side::Germany : Side::RKKA;
}

// Each leg travels one way: ToAll only from the host, ToHost only from the client. Anything else
// is dropped silently.
void Exchange::SendLeg(Leg leg, std::vector<uint8_t> bytes) {
    if (!net_.IsRunning()) return;
    if (leg == Leg::ToAll && !net_.IsServer()) return;
    if (leg == Leg::ToHost && net_.IsServer()) return;
    net_.Send(std::move(bytes));
}

uint32_t Exchange::IssuedLeg(const OrderInfo& info) const {
    const bool host = net_.IsRunning() && net_.IsServer();
    const uint32_t id = host ? info.toAllId : info.toHostId;
    if (id == 0) return 0;  // this device never gives this order
    if (info.needsMatch && !game_.Data) {
        game_.LogError(std::string("Приказ не отдан: ") + info.name + ": партия не открыта");
        return 0;
    }
    if (info.counted && (LeftMatch() || game_.MatchOver())) {
        // A step still pending when the match was left (a hand-over, a delayed answer): the
        // other device will never have it, so this file does not either. After the end of the
        // match there is no step to take.
        game_.HostLog(std::string("Приказ не отдан: ") + info.name +
                      (game_.MatchOver() ? ": партия окончена" : ": партия покинута"));
        return 0;
    }
    return id;
}

void Exchange::NotIssued(const OrderInfo& info, const net::DecodeError& e) const {
    game_.LogError(std::string("Приказ не отдан: ") + info.name + ": " + e.what());
}

bool Exchange::AppliesIssued(const OrderInfo& info) const {
    const bool host = net_.IsRunning() && net_.IsServer();
    return info.issuerApplies == IssuerApplies::Always ||
           (info.issuerApplies == IssuerApplies::HostOnly && host);
}

void Exchange::SendIssued(std::vector<uint8_t> bytes) {
    const bool host = net_.IsRunning() && net_.IsServer();
    SendLeg(host ? Leg::ToAll : Leg::ToHost, std::move(bytes));
}

void Exchange::Run(const OrderInfo& info, const Origin& origin, std::vector<uint8_t>* issued,
                   const std::function<void()>& apply) {
    if (info.replacesMatch) {
        if (issued) SendIssued(std::move(*issued));
        try {
            apply();
        } catch (const std::exception& e) {
            game_.LogError(std::string(info.name) + ": " + e.what());
        }
    } else if (!RunInScope(info, issued, apply)) {
        // Not stored here: an order given here never happened, one received is settled as
        // failed - unless the device cannot write and the match has stopped.
        if (issued || paused_) return;
    }
    if (OnApplied && info.observed) OnApplied(info.name, origin.remote);
    if (!info.counted) return;
    const auto point = Settle(origin);
    // The other device confirms storing it with its digest of the point reached.
    if (issued && point && pendingUndo_) KeepUnconfirmed(*point, std::move(*pendingUndo_));
    pendingUndo_.reset();
    if (unconfirmed_.empty()) game_.HeldReport.Release();
}

bool Exchange::RunInScope(const OrderInfo& info, std::vector<uint8_t>* issued,
                          const std::function<void()>& apply) {
    // Only the other device's digest tells that it stored an order given here.
    const bool confirmed = issued && info.counted && net_.IsRunning() && game_.Data;
    // What this order shows waits for that digest.
    if (confirmed) game_.HeldReport.Hold();
    const size_t shown = game_.HeldReport.Kept();
    pendingUndo_.reset();
    bool stored = false;
    try {
        // One order, one scope: a failure part-way leaves the file and the memory as before.
        OrderScope scope(game_, confirmed ? OrderScope::KeepUndo::Yes : OrderScope::KeepUndo::No);
        apply();
        scope.Commit();
        stored = !scope.Owns() || scope.Committed();
        if (stored && confirmed) {
            if (auto undo = scope.Undo()) pendingUndo_.emplace(std::move(*undo));
        }
        if (stored && issued) SendIssued(std::move(*issued));
    } catch (const DataError& e) {
        game_.LogError(std::string(info.name) + ": " + e.what());
        // The message that was not stored: this device's leg of an order given here, the
        // other's of one received.
        const bool toAll = net_.IsRunning() && net_.IsServer() == (issued != nullptr);
        if (e.CannotWrite()) CannotStore(toAll ? info.toAllId : info.toHostId, e);
    } catch (const std::exception& e) {
        game_.LogError(std::string(info.name) + ": " + e.what());
    }
    if (confirmed) game_.HeldReport.EndHold();
    // Nothing of an order that was not stored is shown.
    if (!stored) game_.HeldReport.DropFrom(shown);
    return stored;
}

void Exchange::Refuse(const std::string& why) {
    ++refused_;
    game_.LogError("Сообщение отклонено: " + why);
}

void Exchange::RefuseOrder(const OrderInfo& info, uint32_t id, const net::DecodeError& e) {
    if (dynamic_cast<const Refusal*>(&e) != nullptr) ++refusedByRules_;
    Refuse(std::string(info.name) + ": " + e.what());
    if (info.counted) Settle({true, SideOf(true)});
    // The device that gave the order is told, so that it does not go on alone believing it done;
    // a report is never answered with another.
    if (id == OrderRefusedServerRpc || id == OrderRefusedClientRpc) return;
    Issue(OrderRefusedMessage{static_cast<int>(id), e.what()});
}

void Exchange::HoldIncoming() {
    held_.clear();
    // From here OnMessage queues messages instead of handling them, until ReleaseIncoming.
    holding_ = true;
}

void Exchange::ReleaseIncoming(bool deliver) {
    holding_ = false;
    // Without delivery the queue is emptied, so the loop below has nothing to do.
    if (!deliver) held_.clear();
    // A message handled here may hold again: the rest then waits on.
    while (!held_.empty() && !holding_) {
        // The message is moved out and its entry removed before it is handled, so handling it may
        // change held_ without touching the bytes being read.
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
        (this->*order.receive)(in, {true, SideOf(true)});
    } catch (const net::DecodeError& e) {
        Refuse(e.what());
    }
}

void Exchange::SendDB(const std::string& name) {
    if (!net_.IsRunning() || !net_.IsServer()) return;
    auto parts = transfer_.Split(name);
    if (!parts) return;
    Issue(SendDB_0Message{std::move(parts->first)});
    ++epoch_;  // the match opened from the file sent counts afresh
    Issue(SendDB_1Message{name, std::move(parts->rest)});
}

// ---- the exchange's own messages ----

void SendDB_0Message::Apply(Exchange& x, const Origin&) const {
    const bool hadMatch = x.game_.Data != nullptr;
    try {
        x.transfer_.ReceiveFirst(part);
    } catch (const std::exception& e) {
        x.FileNotTaken(SendDB_0_ClientRpc, hadMatch, e);
        throw;
    }
}

void SendDB_1Message::Apply(Exchange& x, const Origin& from) const {
    if (!from.remote) return x.transfer_.OpenSent(name);
    const bool hadMatch = x.game_.Data != nullptr;
    ++x.epoch_;
    try {
        x.transfer_.ReceiveSecond(name, rest);
    } catch (const std::exception& e) {
        x.FileNotTaken(SendDB_1_ClientRpc, hadMatch, e);
        throw;
    }
    // The match could not be opened from the file (the start has told why).
    if (!x.game_.Data) {
        return x.FileNotTaken(SendDB_1_ClientRpc, hadMatch,
                              RulesError("партия по полученному файлу не открыта"));
    }
    x.AfterFileTaken(hadMatch);
    if (hadMatch && x.game_.Data) x.TellRepaired();
}

void MatchTermsMessage::Apply(Exchange& x, const Origin&) const {
    if (x.OnMatchTerms) x.OnMatchTerms(terms);
}

void ResumeKeyMessage::Apply(Exchange& x, const Origin&) const {
    if (x.OnResumeKey) x.OnResumeKey(key);
}

void OrderRefusedMessage::Apply(Exchange& x, const Origin&) const {
    ++x.refusedByOther_;
    const auto it = x.legs_.find(static_cast<uint32_t>(id));
    const std::string name =
        it != x.legs_.end() ? x.orders_[it->second.order].name : std::to_string(id);
    x.game_.LogError("Другое устройство отклонило приказ " + name + ": " + Printable(why));
}

void MatchDigestMessage::Apply(Exchange& x, const Origin&) const {
    x.OnDigest(point);
}

void StoreFailedMessage::Apply(Exchange& x, const Origin&) const {
    x.OnOtherCannotStore(*this);
}

}  // namespace talver
