#pragma once
// Carries every order of a match to the other device, so that both apply the same orders in
// the same order. Each order is one entry of a table: its name, its pair of messages - the
// to-host leg (client to host) and the to-all leg (host to client) - the kinds of its
// parameters, its checks and its application. An order issued here is written as the message
// it sends, read back from those bytes and checked exactly as the other device will check it;
// only then is it sent and applied here at once, in one order scope. The other device applies
// it on arrival. Incoming bytes are untrusted: a message that does not decode, names a hex off
// the map or a piece that is not in the match (or not of the kind the order moves), comes from
// the wrong sender, is an order while no match is open on this device, or is an order that the
// rules state does not allow now (not its side's step, not its phase, past the last turn), is
// logged, counted and dropped; a refused order is reported to the device that gave it.
//
// After every settled order both devices send the digest of their match (MatchDigest); where
// the two differ, the host sends its file as it sends a saved match and the client takes it
// (ExchangeRepair.cpp).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "core/game/MatchDigest.h"
#include "core/game/MatchTerms.h"
#include "core/game/OrderArgs.h"
#include "core/game/SavedMatchTransfer.h"
#include "net/codec/DecodeError.h"

namespace talver {

namespace net {
class MessageReader;
}  // namespace net

class Game;
class INetworkLayer;

class Exchange {
  public:
    // Message identifiers: to-host (ServerRpc) and to-all (ClientRpc) legs.
    enum Id : uint32_t {
        MoveTokenServerRpc = 381174924u,
        MoveTokenClientRpc = 3417089659u,
        DoRegenFromPanelServerRpc = 3339213554u,
        DoRegenFromPanelClientRpc = 397309132u,
        DoRegenFromHexServerRpc = 582514262u,
        DoRegenFromHexClientRpc = 3774401040u,
        DoRegenFromMapServerRpc = 2866507856u,
        DoRegenFromMapClientRpc = 149284804u,
        SetAviaServerRpc = 1391895912u,
        SetAviaClientRpc = 4033959970u,
        ResetAviaServerRpc = 3847790361u,
        ResetAviaClientRpc = 912734034u,
        ChangeStepServerRpc = 2819957222u,
        ChangeStepClientRpc = 1778710486u,
        RegenDoneServerRpc = 547133766u,
        RegenDoneClientRpc = 1808168826u,
        ChangeControlToDefenderServerRpc = 2276903872u,
        ChangeControlToDefenderClientRpc = 3702034984u,
        ChangeControlToAggressorServerRpc = 1848467917u,
        ChangeControlToAggressorClientRpc = 2955785071u,
        SetTokenSelectedServerRpc = 1626417102u,
        SetTokenSelectedClientRpc = 3639260626u,
        CancelBattleServerRpc = 2540689421u,
        CancelBattleClientRpc = 30049411u,
        BattleServerRpc = 627471071u,
        BattleClientRpc = 2013334713u,
        ScrollMapServerRpc = 2408498101u,
        ScrollMapClientRpc = 3024284142u,
        ShowFinalDialogServerRpc = 1741555453u,
        ShowFinalDialogClientRpc = 2443238956u,
        FullQuitServerRpc = 1353404965u,
        FullQuitClientRpc = 1812669612u,
        SendDB_0_ClientRpc = 523804687u,
        SendDB_1_ClientRpc = 3706953100u,
        SendNameToHostServerRpc = 1058259946u,
        // The match terms, host to client before anything else (FNV-1a of the name).
        MatchTermsClientRpc = 2857939277u,
        // An order this device refused, reported to the device that gave it (FNV-1a of the
        // name): the refused message's identifier and why.
        OrderRefusedServerRpc = 3147948817u,
        OrderRefusedClientRpc = 1237992549u,
        // This device's match digest after a settled order (FNV-1a of the name): the epoch,
        // the orders settled by the host's and by the client's player, the content hash.
        MatchDigestServerRpc = 468885032u,
        MatchDigestClientRpc = 1007340420u,
    };
    // Bytes of a saved file carried by the first transfer message.
    static constexpr size_t DB_FIRST_PART = SavedMatchTransfer::FIRST_PART;

    // Where an order comes from: this device or the other one, and the side of the player who
    // gave it.
    struct Origin {
        bool remote = false;
        Side side = Side::None;
    };
    // An order that the rules state does not allow now: not this side's step, not this phase,
    // past the last turn. Refused like a malformed one, and counted apart.
    class Refusal : public net::DecodeError {
      public:
        using net::DecodeError::DecodeError;
    };
    // Which device applies an order it issues itself.
    enum class IssuerApplies { Always, HostOnly, Never };
    // One order of the table.
    struct Order {
        const char* name;                // operation name
        uint32_t toHostId;               // to-host leg; 0 when the client never issues it
        uint32_t toAllId;                // to-all leg; 0 when the host never issues it
        std::vector<OrderField> fields;  // the kinds of its parameters, in wire order
        bool needsMatch = true;          // meaningful only while a match is open here
        IssuerApplies issuerApplies = IssuerApplies::Always;
        bool replacesMatch = false;  // opens another match file: applied outside an order scope
        bool counted = true;         // one of the match's orders that the digests count
        bool observed = true;        // reported to OnApplied (not the exchange's own messages)
        // Checks the parameters against the match; net::DecodeError refuses the order.
        std::function<void(const OrderArgs&, const Origin&)> check;
        // Applies the order on this device.
        std::function<void(const OrderArgs&, const Origin&)> apply;
    };

    Exchange(Game& game, INetworkLayer& net);

    // The table of orders.
    const std::vector<Order>& Orders() const { return orders_; }

    // ---- operations: checked, sent to the other device and applied here (see IssuerApplies) ----
    void MoveToken(int tokenId, int hexId, const IntArray& route, int routeLength);
    void DoRegenFromPanel(Side side, int oldTokenId, int newTokenId, int score);
    void DoRegenFromHex(Side side, int newTokenId, int score, int hex);
    void DoRegenFromMap(int oldTokenId, int newTokenId);
    void SetAvia(int hexId, int tokenId);
    void ResetAvia(Side side);
    void ChangeStep();
    void RegenDone(Side side, int weather, bool isContinueAfter5);
    void ChangeControlToDefender(int hex);
    void ChangeControlToAggressor();
    void SetTokenSelected(int id, bool isOn);
    void CancelBattle();
    void Battle(const IntArray& cubes, const IntArray& aggTokens, const IntArray& aggAviaTokens,
                const IntArray& defAviaTokens);
    // The client sends its view without applying it; the host sends and applies.
    void ScrollMap(Vector2 position, Vector2 pivot, float scale);
    void ShowFinalDialog();
    void FullQuit(bool isRKKA);
    // Host only: sends the saved file DBPath + name + ".db" in two messages.
    void SendDB(const std::string& name);
    // Client only: hands the client player's name to the host.
    void SendNameToHost(const std::string& clientName);
    // Host only: tells the client the terms of the match (queued until it connects).
    void SendMatchTerms(const MatchTerms& terms);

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

    // The table (ExchangeOrders.cpp).
    void RegisterOrders();
    // Adds an entry to the table and returns it, to be completed before the next is added.
    Order& Add(const char* name, uint32_t toHostId, uint32_t toAllId,
               std::vector<OrderField> fields);
    const Order& Find(std::string_view name) const;
    // Sends one leg (if the layer runs and this device may send that leg).
    void SendLeg(Leg leg, std::vector<uint8_t> bytes);
    // Writes the order as the message this device sends, reads it back through the checks,
    // sends it and applies it here.
    void Issue(std::string_view name, const OrderArgs& args);
    // Runs an order's application in its order scope, reporting a rules error to the log
    // instead of letting it escape.
    void Apply(const Order& order, const OrderArgs& args, const Origin& origin);
    void Refuse(const std::string& why);
    // Refuses an order received from the other device and reports it back to it.
    void RefuseOrder(const Order& order, uint32_t id, const net::DecodeError& e);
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
    std::map<std::string_view, size_t> byName_;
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

}  // namespace talver
