#pragma once
// Carries every order of a match to the other device, so that both apply the same orders in
// the same order. Each order is one struct of the table in Orders.h: its name, its pair of
// messages - the to-host leg (client to host) and the to-all leg (host to client) - its fields,
// its checks and its application. An order issued here is written as the message it sends, read
// back from those bytes and checked exactly as the other device will check it; only then is it
// sent and applied here at once, in one order scope. The other device applies it on arrival.
// Incoming bytes are untrusted: a message that does not decode, names a hex off the map or a
// piece that is not in the match (or not of the kind the order moves), comes from the wrong
// sender, is an order while no match is open on this device, or is an order that the rules
// state does not allow now (not its side's step, not its phase, past the last turn), is logged,
// counted and dropped; a refused order is reported to the device that gave it.
//
// After every settled order both devices send the digest of their match (MatchDigest); where
// the two differ, the host sends its file as it sends a saved match and the client takes it
// (ExchangeRepair.cpp).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/MatchDigest.h"
#include "core/game/MatchTerms.h"
#include "core/game/OrderWire.h"
#include "core/game/Orders.h"
#include "core/game/SavedMatchTransfer.h"
#include "net/codec/DecodeError.h"
#include "net/codec/MessageReader.h"

namespace talver {

class Game;
class INetworkLayer;

class Exchange {
  public:
    // Message identifiers (Orders.h), also as Exchange::MoveTokenClientRpc and so on.
    using Id = MessageId;
    using enum MessageId;
    // Bytes of a saved file carried by the first transfer message.
    static constexpr size_t DB_FIRST_PART = SavedMatchTransfer::FIRST_PART;

    using Origin = OrderOrigin;
    using Refusal = OrderRefusal;
    // One entry of the receive table, made from an order's struct: how it travels, the kinds of
    // its fields in wire order, and how a message of it is decoded, checked and applied.
    struct Order : OrderInfo {
        std::vector<OrderField> fields;
        void (Exchange::*receive)(net::MessageReader& in, const Origin& from);
    };

    Exchange(Game& game, INetworkLayer& net);

    // The table of orders.
    const std::vector<Order>& Orders() const { return orders_; }

    // Issues one order of Orders.h: checked, sent to the other device and applied here (see
    // IssuerApplies). One that the other device would refuse is logged, neither sent nor applied.
    template <class O>
    void Issue(const O& order);
    // Host only: sends the saved file DBPath + name + ".db" in two messages.
    void SendDB(const std::string& name);

    // ---- receiving ----
    // One message from the networking layer; `sender` is the sending device's client identity.
    void OnMessage(uint64_t sender, std::span<const uint8_t> message);

    // Incoming messages wait, in the order they came, until ReleaseIncoming: a client holds what
    // arrives between its connection and the start of its match, which sets the side it plays.
    // Anything held from before is dropped.
    void HoldIncoming();
    // Stops holding and handles what was held, in order; with `deliver` false it is dropped (the
    // connection it came on is gone).
    void ReleaseIncoming(bool deliver = true);
    bool HoldsIncoming() const { return holding_; }

    // Number of identifiers in the receive table.
    size_t HandlerCount() const { return legs_.size(); }
    // Messages refused (malformed, unknown, wrong sender, not allowed now) since start.
    uint64_t Refused() const { return refused_; }
    // Of those, well-formed orders that the rules state did not allow.
    uint64_t RefusedByRules() const { return refusedByRules_; }
    // Orders of this device that the other device reported it refused.
    uint64_t RefusedByOther() const { return refusedByOther_; }
    // Split matches repaired with the host's file: sent by the host, taken by the client.
    uint64_t Repairs() const { return repairs_; }

    // A match file has been opened here: the digests count afresh from it.
    void MatchOpened();
    // Whether this device has left the match it plays with the other device: its player has
    // quit, or the connection has stopped (the other's quit heard, or the other gone). It then
    // gives no further order of that match.
    bool LeftMatch() const;
    // A saved match that could not be started on this device (SavedMatchTransfer::Refuse).
    void EndRefusedMatch(const std::string& reason) { transfer_.Refuse(reason); }
    // The reason of the last refused saved match; nullopt when none was refused.
    const std::optional<std::string>& RefusedSavedMatch() const { return transfer_.Refused(); }

    // Observer of every order applied on this device: the operation name and whether it came
    // from the other device. For tests and diagnostics.
    std::function<void(std::string_view op, bool remote)> OnApplied;
    // Receiver of the host's match terms on the client (the session set-up).
    std::function<void(const MatchTerms& terms)> OnMatchTerms;

  private:
    enum class Leg { ToHost, ToAll };
    struct LegOf {
        size_t order;  // index into orders_
        Leg leg;
    };

    // The exchange's own messages act on its state.
    friend struct SendDB_0Message;
    friend struct SendDB_1Message;
    friend struct MatchTermsMessage;
    friend struct OrderRefusedMessage;
    friend struct MatchDigestMessage;

    // Adds the orders of the table to the receive table.
    template <class... O>
    void Register(OrderTable<O...>);
    void Add(const OrderInfo& info, std::vector<OrderField> fields,
             void (Exchange::*receive)(net::MessageReader&, const Origin&));
    // Decodes, checks and applies a received order; refuses it when it does not decode or pass.
    template <class O>
    void Receive(net::MessageReader& in, const Origin& from);
    // The order's check against the rules state, where it has one; net::DecodeError refuses it.
    template <class O>
    void Check(const O& order, const Origin& from) const {
        if constexpr (requires { order.Check(game_, from); }) order.Check(game_, from);
    }
    // Applies the order on this device (see Run).
    template <class O>
    void Apply(const O& order, const Origin& from) {
        Run(O::Info, from, [&] {
            if constexpr (requires { order.Apply(game_); }) {
                order.Apply(game_);
            } else {
                order.Apply(*this, from);
            }
        });
    }
    // Runs an order's application in its order scope, reporting a rules error to the log
    // instead of letting it escape; then reports and settles it.
    void Run(const OrderInfo& info, const Origin& origin, const std::function<void()>& apply);
    // The leg this device sends an order on; 0 when it does not give it now (logged when the
    // order needs a match and none is open).
    uint32_t IssuedLeg(const OrderInfo& info) const;
    void NotIssued(const OrderInfo& info, const net::DecodeError& e) const;
    // Sends an issued order and tells whether this device applies it too.
    bool SendIssued(const OrderInfo& info, std::vector<uint8_t> bytes);
    // Sends one leg (if the layer runs and this device may send that leg).
    void SendLeg(Leg leg, std::vector<uint8_t> bytes);
    void Refuse(const std::string& why);
    // Refuses an order received from the other device and reports it back to it.
    void RefuseOrder(const OrderInfo& info, uint32_t id, const net::DecodeError& e);
    // The side of this device's player, or of the other device's.
    Side SideOf(bool remote) const;
    // One order of the match settled here: counted, and this device's digest sent.
    void Settle(const Origin& origin);
    void SendDigest(const MatchDigest::Point& point);
    // The other device's digest (ExchangeRepair.cpp).
    void OnDigest(const MatchDigest::Point& theirs);
    // The two matches differ: the host sends its file, as for a saved match.
    void OnSplit();
    // The client has taken a file from the host (or failed to): it counts afresh from it and
    // tells the host its digest.
    void AfterFileTaken(bool hadMatch);
    // A repair is done (the client has taken the host's file; the host has its digest back):
    // the player is told, and at which turn the match goes on.
    void TellRepaired();

    Game& game_;
    INetworkLayer& net_;
    SavedMatchTransfer transfer_;
    std::vector<Order> orders_;
    std::map<uint32_t, LegOf> legs_;
    bool holding_ = false;
    bool playsOnline_ = false;  // the open match was opened with the networking layer running
    std::deque<std::pair<uint64_t, std::vector<uint8_t>>> held_;  // sender, message
    uint64_t refused_ = 0;
    uint64_t refusedByRules_ = 0;
    uint64_t refusedByOther_ = 0;
    // Desync detection and repair.
    static constexpr int MAX_REPAIR_ATTEMPTS = 3;  // repairs in a row that did not make it equal
    MatchDigest digest_;
    int epoch_ = 0;                // match files sent (host) or taken (client) so far
    bool awaitingRepair_ = false;  // host: its file is on its way; the client's orders wait
    int repairAttempts_ = 0;
    uint64_t repairs_ = 0;
};

template <class O>
void Exchange::Issue(const O& order) {
    const uint32_t id = IssuedLeg(O::Info);
    if (id == 0) return;
    std::vector<uint8_t> bytes = EncodeOrder(order, id);
    // Read back from the bytes sent, through the checks the other device makes.
    const Origin origin{false, SideOf(false)};
    O sent;
    try {
        net::MessageReader in(bytes);
        sent = DecodeOrder<O>(in);
        Check(sent, origin);
    } catch (const net::DecodeError& e) {
        return NotIssued(O::Info, e);
    }
    if (SendIssued(O::Info, std::move(bytes))) {
        Apply(sent, origin);
    } else if (O::Info.counted) {
        Settle(origin);
    }
}

}  // namespace talver
