#pragma once
// The orders between the two devices, one struct each, and their table. A struct names its
// fields; its `Info` names the order (in logs and to OnApplied), its two messages and how it
// travels; its `Wire` lists its fields in wire order, once for both writing and reading
// (OrderWire.h); `Check` (where there is one) refuses what the rules state does not allow, and
// `Apply` carries it out on one device. Checks and applications of the match's orders are in
// ExchangeOrders.cpp, those of the exchange's own messages in Exchange.cpp.
//
// An order is issued with Exchange::Issue(MoveTokenOrder{...}), and the other device applies
// the same struct decoded from the message.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "core/game/MatchDigest.h"
#include "core/game/MatchTerms.h"
#include "net/codec/DecodeError.h"

namespace talver {

class Exchange;
class Game;

// Message identifiers: to-host (ServerRpc, client to host) and to-all (ClientRpc, host to
// client) legs.
enum MessageId : uint32_t {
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
    // An order this device refused, reported to the device that gave it (FNV-1a of the name):
    // the refused message's identifier and why.
    OrderRefusedServerRpc = 3147948817u,
    OrderRefusedClientRpc = 1237992549u,
    // This device's match digest after a settled order (FNV-1a of the name): the epoch, the
    // orders settled by the host's and by the client's player, the content hash.
    MatchDigestServerRpc = 468885032u,
    MatchDigestClientRpc = 1007340420u,
    // This device could not store an order or a match file, so the match pauses on both devices
    // (FNV-1a of the name): the message's identifier (0 for a match file being created),
    // whether the device has no room left, and why.
    StoreFailedServerRpc = 4061350095u,
    StoreFailedClientRpc = 1178393155u,
    // The match's resume key, host to client after the terms (FNV-1a of the name).
    ResumeKeyClientRpc = 3560074353u,
};

// Where an order comes from: this device or the other one, and the side of the player who gave
// it.
struct OrderOrigin {
    bool remote = false;
    Side side = Side::None;
};

// An order that the rules state does not allow now: not this side's step, not this phase, past
// the last turn. Refused like a malformed one, and counted apart.
class OrderRefusal : public net::DecodeError {
  public:
    using net::DecodeError::DecodeError;
};

// Which device applies an order it issues itself.
enum class IssuerApplies { Always, HostOnly, Never };

// How an order travels and what it is to the match.
struct OrderInfo {
    const char* name;        // operation name
    uint32_t toHostId;       // to-host leg; 0 when the client never issues it
    uint32_t toAllId;        // to-all leg; 0 when the host never issues it
    bool needsMatch = true;  // meaningful only while a match is open here
    IssuerApplies issuerApplies = IssuerApplies::Always;
    bool replacesMatch = false;  // opens another match file: applied outside an order scope
    bool counted = true;         // one of the match's orders that the digests count
    bool observed = true;        // reported to OnApplied (not the exchange's own messages)
};

// ---- the match's orders ----

struct MoveTokenOrder {
    static constexpr OrderInfo Info{"MoveToken", MoveTokenServerRpc, MoveTokenClientRpc};
    int tokenId = 0;
    int hexId = 0;
    std::vector<int> route;  // routeLength hexes at its start
    int routeLength = 0;
    static auto Wire(auto& o) { return std::tie(o.tokenId, o.hexId, o.route, o.routeLength); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct DoRegenFromPanelOrder {
    static constexpr OrderInfo Info{"DoRegenFromPanel", DoRegenFromPanelServerRpc,
                                    DoRegenFromPanelClientRpc};
    Side side = Side::None;
    int oldTokenId = 0;  // the damaged piece
    int newTokenId = 0;  // the reserve piece
    int score = 0;
    static auto Wire(auto& o) { return std::tie(o.side, o.oldTokenId, o.newTokenId, o.score); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct DoRegenFromHexOrder {
    static constexpr OrderInfo Info{"DoRegenFromHex", DoRegenFromHexServerRpc,
                                    DoRegenFromHexClientRpc};
    Side side = Side::None;
    int newTokenId = 0;
    int score = 0;
    int hex = 0;
    static auto Wire(auto& o) { return std::tie(o.side, o.newTokenId, o.score, o.hex); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct DoRegenFromMapOrder {
    static constexpr OrderInfo Info{"DoRegenFromMap", DoRegenFromMapServerRpc,
                                    DoRegenFromMapClientRpc};
    int oldTokenId = 0;
    int newTokenId = 0;  // the donor on the map
    static auto Wire(auto& o) { return std::tie(o.oldTokenId, o.newTokenId); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct SetAviaOrder {
    static constexpr OrderInfo Info{"SetAvia", SetAviaServerRpc, SetAviaClientRpc};
    int hexId = 0;
    int tokenId = 0;
    static auto Wire(auto& o) { return std::tie(o.hexId, o.tokenId); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct ResetAviaOrder {
    static constexpr OrderInfo Info{"ResetAvia", ResetAviaServerRpc, ResetAviaClientRpc};
    Side side = Side::None;
    static auto Wire(auto& o) { return std::tie(o.side); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct ChangeStepOrder {
    static constexpr OrderInfo Info{"ChangeStep", ChangeStepServerRpc, ChangeStepClientRpc};
    static auto Wire(auto&) { return std::tie(); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct RegenDoneOrder {
    static constexpr OrderInfo Info{"RegenDone", RegenDoneServerRpc, RegenDoneClientRpc};
    Side side = Side::None;
    int weather = 0;
    bool isContinueAfter5 = false;  // the Wehrmacht player's answer to the turn-5 question
    static auto Wire(auto& o) { return std::tie(o.side, o.weather, o.isContinueAfter5); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct ChangeControlToDefenderOrder {
    static constexpr OrderInfo Info{"ChangeControlToDefender", ChangeControlToDefenderServerRpc,
                                    ChangeControlToDefenderClientRpc};
    int hex = 0;  // the attacked hex
    static auto Wire(auto& o) { return std::tie(o.hex); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct ChangeControlToAggressorOrder {
    static constexpr OrderInfo Info{"ChangeControlToAggressor", ChangeControlToAggressorServerRpc,
                                    ChangeControlToAggressorClientRpc};
    static auto Wire(auto&) { return std::tie(); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct SetTokenSelectedOrder {
    static constexpr OrderInfo Info{"SetTokenSelected", SetTokenSelectedServerRpc,
                                    SetTokenSelectedClientRpc};
    int id = 0;
    bool isOn = false;
    static auto Wire(auto& o) { return std::tie(o.id, o.isOn); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

struct CancelBattleOrder {
    static constexpr OrderInfo Info{"CancelBattle", CancelBattleServerRpc, CancelBattleClientRpc};
    static auto Wire(auto&) { return std::tie(); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

// The dice and the shuffled piece lists, drawn once on the aggressor's device.
struct BattleOrder {
    static constexpr OrderInfo Info{"Battle", BattleServerRpc, BattleClientRpc};
    std::vector<int> cubes;
    std::vector<int> aggTokens;
    std::vector<int> aggAviaTokens;
    std::vector<int> defAviaTokens;
    static auto Wire(auto& o) {
        return std::tie(o.cubes, o.aggTokens, o.aggAviaTokens, o.defAviaTokens);
    }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

// The other player's view, shown as it is (no check); the client sends its own without applying
// it.
struct ScrollMapOrder {
    static constexpr OrderInfo Info{.name = "ScrollMap",
                                    .toHostId = ScrollMapServerRpc,
                                    .toAllId = ScrollMapClientRpc,
                                    .needsMatch = false,
                                    .issuerApplies = IssuerApplies::HostOnly,
                                    .counted = false};
    Vector2 position;
    Vector2 pivot;
    float scale = 1.0f;
    static auto Wire(auto& o) { return std::tie(o.position, o.pivot, o.scale); }
    void Apply(Game& g) const;
};

struct ShowFinalDialogOrder {
    static constexpr OrderInfo Info{"ShowFinalDialog", ShowFinalDialogServerRpc,
                                    ShowFinalDialogClientRpc};
    static auto Wire(auto&) { return std::tie(); }
    void Check(const Game& g, const OrderOrigin& from) const;
    void Apply(Game& g) const;
};

// Leaving, at any time (no check).
struct FullQuitOrder {
    static constexpr OrderInfo Info{.name = "FullQuit",
                                    .toHostId = FullQuitServerRpc,
                                    .toAllId = FullQuitClientRpc,
                                    .needsMatch = false,
                                    .counted = false};
    bool isRKKA = false;  // the quitting player's side
    static auto Wire(auto& o) { return std::tie(o.isRKKA); }
    void Apply(Game& g) const;
};

// The client player's name, to the host. Counted as an order of the match: both files hold the
// name once it is applied.
struct SendNameToHostOrder {
    static constexpr OrderInfo Info{.name = "SendNameToHost",
                                    .toHostId = SendNameToHostServerRpc,
                                    .toAllId = 0,
                                    .needsMatch = false,
                                    .issuerApplies = IssuerApplies::Never};
    std::string clientName;
    static auto Wire(auto& o) { return std::tie(o.clientName); }
    void Apply(Game& g) const;
};

// ---- the exchange's own messages ----

// The saved match, host to client: the first part of the file...
struct SendDB_0Message {
    static constexpr OrderInfo Info{.name = "SendDB_0",
                                    .toHostId = 0,
                                    .toAllId = SendDB_0_ClientRpc,
                                    .needsMatch = false,
                                    .issuerApplies = IssuerApplies::Never,
                                    .replacesMatch = true,
                                    .counted = false};
    std::vector<uint8_t> part;
    static auto Wire(auto& o) { return std::tie(o.part); }
    void Apply(Exchange& x, const OrderOrigin& from) const;
};

// ...then the file's name and the rest.
struct SendDB_1Message {
    static constexpr OrderInfo Info{.name = "SendDB_1",
                                    .toHostId = 0,
                                    .toAllId = SendDB_1_ClientRpc,
                                    .needsMatch = false,
                                    .replacesMatch = true,
                                    .counted = false};
    std::string name;
    std::vector<uint8_t> rest;
    static auto Wire(auto& o) { return std::tie(o.name, o.rest); }
    void Apply(Exchange& x, const OrderOrigin& from) const;
};

// Not an order of the match: the terms open the match file, so they run outside any order's
// scope.
struct MatchTermsMessage {
    static constexpr OrderInfo Info{.name = "MatchTerms",
                                    .toHostId = 0,
                                    .toAllId = MatchTermsClientRpc,
                                    .needsMatch = false,
                                    .issuerApplies = IssuerApplies::Never,
                                    .replacesMatch = true,
                                    .counted = false,
                                    .observed = false};
    MatchTerms terms;
    static auto Wire(auto& o) {
        return std::tie(o.terms.isContinue, o.terms.date, o.terms.hostName,
                        o.terms.isRKKA_PlayerOnHost);
    }
    void Apply(Exchange& x, const OrderOrigin& from) const;
};

// Not an order of the match: the key with which a client started again proves that it returns
// to this match (the host makes it when the match starts; both keep it beside the match file).
struct ResumeKeyMessage {
    static constexpr OrderInfo Info{.name = "ResumeKey",
                                    .toHostId = 0,
                                    .toAllId = ResumeKeyClientRpc,
                                    .needsMatch = false,
                                    .issuerApplies = IssuerApplies::Never,
                                    .replacesMatch = true,
                                    .counted = false,
                                    .observed = false};
    std::vector<uint8_t> key;
    static auto Wire(auto& o) { return std::tie(o.key); }
    void Apply(Exchange& x, const OrderOrigin& from) const;
};

// The other device refused an order of this one: it is logged and counted.
struct OrderRefusedMessage {
    static constexpr OrderInfo Info{.name = "OrderRefused",
                                    .toHostId = OrderRefusedServerRpc,
                                    .toAllId = OrderRefusedClientRpc,
                                    .needsMatch = false,
                                    .issuerApplies = IssuerApplies::Never,
                                    .replacesMatch = true,
                                    .counted = false,
                                    .observed = false};
    int id = 0;  // the refused message's identifier, as a signed int
    std::string why;
    static auto Wire(auto& o) { return std::tie(o.id, o.why); }
    void Apply(Exchange& x, const OrderOrigin& from) const;
};

// The other device's digest of its match after an order it settled.
struct MatchDigestMessage {
    static constexpr OrderInfo Info{.name = "MatchDigest",
                                    .toHostId = MatchDigestServerRpc,
                                    .toAllId = MatchDigestClientRpc,
                                    .needsMatch = false,
                                    .issuerApplies = IssuerApplies::Never,
                                    .replacesMatch = true,
                                    .counted = false,
                                    .observed = false};
    MatchDigest::Point point;
    static auto Wire(auto& o) {
        return std::tie(o.point.epoch, o.point.hostOrders, o.point.clientOrders, o.point.hash);
    }
    void Apply(Exchange& x, const OrderOrigin& from) const;
};

// The other device could not store what this one gave it: this device undoes its orders that
// the other has not stored, and the match pauses.
struct StoreFailedMessage {
    static constexpr OrderInfo Info{.name = "StoreFailed",
                                    .toHostId = StoreFailedServerRpc,
                                    .toAllId = StoreFailedClientRpc,
                                    .needsMatch = false,
                                    .issuerApplies = IssuerApplies::Never,
                                    .replacesMatch = true,
                                    .counted = false,
                                    .observed = false};
    int id = 0;  // the identifier of the message not stored, as a signed int; 0 for none
    bool noRoom = false;
    std::string why;
    static auto Wire(auto& o) { return std::tie(o.id, o.noRoom, o.why); }
    void Apply(Exchange& x, const OrderOrigin& from) const;
};

// ---- the table ----

template <class... O>
struct OrderTable {};

using AllOrders =
    OrderTable<MoveTokenOrder, DoRegenFromPanelOrder, DoRegenFromHexOrder, DoRegenFromMapOrder,
               SetAviaOrder, ResetAviaOrder, ChangeStepOrder, RegenDoneOrder,
               ChangeControlToDefenderOrder, ChangeControlToAggressorOrder, SetTokenSelectedOrder,
               CancelBattleOrder, BattleOrder, ScrollMapOrder, ShowFinalDialogOrder, FullQuitOrder,
               SendDB_0Message, SendDB_1Message, SendNameToHostOrder, MatchTermsMessage,
               OrderRefusedMessage, MatchDigestMessage, StoreFailedMessage, ResumeKeyMessage>;

}  // namespace talver
