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
//
// An order issued here is stored here first and sent only once its commit has succeeded; the
// other device confirms storing it with its digest of the point the order reached. Until then
// this device keeps what undoes the order and holds back its battle report (Game::HeldReport).
// A device that cannot store an order or a match file tells the other (StoreFailed); the other
// undoes its orders not yet confirmed, and the match pauses on both devices at the last order
// both files hold (ExchangeStorage.cpp).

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
#include "core/game/OrderLogEntry.h"
#include "core/game/OrderScope.h"
#include "core/game/OrderWire.h"
#include "core/game/Orders.h"
#include "core/game/SavedMatchTransfer.h"
#include "net/codec/DecodeError.h"
#include "net/codec/MessageReader.h"

namespace talver {

class DataError;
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
    // Orders of this device that the other has not yet confirmed storing.
    size_t Unconfirmed() const { return unconfirmed_.size(); }

    // This device cannot store the message `id` (0: a match file it creates): the other device
    // is told and the match pauses here with the player's `notice`, or with the notice of a
    // device without room when `notice` is empty.
    void CannotStore(uint32_t id, const DataError& e, const std::string& notice = {});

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
    // Receiver of the match's resume key on the client (the session set-up).
    std::function<void(const std::vector<uint8_t>& key)> OnResumeKey;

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
    friend struct ResumeKeyMessage;
    friend struct OrderRefusedMessage;
    friend struct MatchDigestMessage;
    friend struct StoreFailedMessage;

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
    // With `issued`, the order was given here: its bytes are sent once it is stored.
    template <class O>
    void Apply(const O& order, const Origin& from, std::vector<uint8_t>* issued = nullptr) {
        Run(O::Info, from, issued, [&] {
            // Logged in the order's own transaction, as it stood when it was given.
            const auto logged = OrderLogEntryOf(order, game_, from.side);
            const bool wasOver = game_.MatchOver();
            if constexpr (requires { order.Apply(game_); }) {
                order.Apply(game_);
            } else {
                order.Apply(*this, from);
            }
            if (logged) LogOrder(*logged);
            // The order that ended the match is followed by the end's own row.
            if (logged && !wasOver && game_.MatchOver()) {
                LogOrder(OrderLog::EndEntry(*logged, std::is_same_v<O, ShowFinalDialogOrder>));
            }
        });
    }
    // Appends the entry to the open match file's order log.
    void LogOrder(const OrderLog::Entry& entry);
    // Runs an order's application in its order scope, reporting a rules error to the log
    // instead of letting it escape; then reports and settles it. An order given here
    // (`issued`) is sent once stored, and is neither sent nor settled when it is not.
    void Run(const OrderInfo& info, const Origin& origin, std::vector<uint8_t>* issued,
             const std::function<void()>& apply);
    // Applies an order in its scope; whether it was stored. A device that cannot write is
    // paused (CannotStore).
    bool RunInScope(const OrderInfo& info, std::vector<uint8_t>* issued,
                    const std::function<void()>& apply);
    // The leg this device sends an order on; 0 when it does not give it now (logged when the
    // order needs a match and none is open).
    uint32_t IssuedLeg(const OrderInfo& info) const;
    void NotIssued(const OrderInfo& info, const net::DecodeError& e) const;
    // Whether this device applies an order it issues.
    bool AppliesIssued(const OrderInfo& info) const;
    // Sends an issued order on this device's leg.
    void SendIssued(std::vector<uint8_t> bytes);
    // Sends one leg (if the layer runs and this device may send that leg).
    void SendLeg(Leg leg, std::vector<uint8_t> bytes);
    void Refuse(const std::string& why);
    // Refuses an order received from the other device and reports it back to it.
    void RefuseOrder(const OrderInfo& info, uint32_t id, const net::DecodeError& e);
    // The side of this device's player, or of the other device's.
    Side SideOf(bool remote) const;
    // One order of the match settled here: counted, and this device's digest sent; the point
    // reached, nullopt when nothing was counted.
    std::optional<MatchDigest::Point> Settle(const Origin& origin);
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
    // The client could not take the file of message `id`: a repair says so and is not done;
    // a device that cannot write pauses the match on both.
    void FileNotTaken(uint32_t id, bool hadMatch, const std::exception& e);

    // ---- storing (ExchangeStorage.cpp) ----
    // An order given here and stored at `point`: kept until the other confirms it.
    void KeepUnconfirmed(const MatchDigest::Point& point, OrderUndo undo);
    // The other device's digest at `theirs`: the orders it covers are confirmed; with none
    // left, the held report is shown.
    void Confirm(const MatchDigest::Point& theirs);
    // The other device could not store: the orders it has not confirmed are undone here.
    void UndoUnconfirmed();
    void OnOtherCannotStore(const StoreFailedMessage& message);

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
    // Storing.
    struct UnconfirmedOrder {
        MatchDigest::Point point;  // this device's point after the order
        OrderUndo undo;
    };
    std::deque<UnconfirmedOrder> unconfirmed_;  // oldest first
    std::optional<OrderUndo> pendingUndo_;      // of the order being settled
    bool paused_ = false;                       // a device could not store: no more orders
};

template <class O>
void Exchange::Issue(const O& order) {
    if (paused_ && O::Info.counted) return;  // the match has stopped at what both files hold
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
    if (AppliesIssued(O::Info)) {
        Apply(sent, origin, &bytes);
        return;
    }
    SendIssued(std::move(bytes));
    if (O::Info.counted) Settle(origin);
}

}  // namespace talver
