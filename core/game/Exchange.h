#pragma once
// Carries every order of a match to the other device, so that both apply the same orders in
// the same order. Each operation is a pair of messages: its to-host leg (client to host) and
// its to-all leg (host to client, also run on the host as it is sent). The issuing device
// applies the order at once; the other applies it on arrival; nothing is sent back. Incoming
// bytes are untrusted: a message that does not decode, names a hex off the map or a piece that
// is not in the match (or not of the kind the order moves), comes from the wrong sender, or
// is an order while no match is open on this device, is logged and dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "core/game/MatchTerms.h"

namespace talver {

namespace net {
class MessageReader;
class MessageWriter;
}  // namespace net

class Game;
class INetworkLayer;

using IntArray = std::optional<std::vector<int>>;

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
    };
    // Bytes of a saved file carried by the first transfer message.
    static constexpr size_t DB_FIRST_PART = 60000;

    Exchange(Game& game, INetworkLayer& net);

    // ---- operations: applied here at once (unless told otherwise) and sent to the other ----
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

    // Number of identifiers in the receive table.
    size_t HandlerCount() const { return handlers_.size(); }
    // Messages refused (malformed, unknown, wrong sender) since start.
    uint64_t Refused() const { return refused_; }

    // Observer of every order applied on this device: the operation name and whether it came
    // from the other device. For tests and diagnostics.
    std::function<void(std::string_view op, bool remote)> OnApplied;
    // Receiver of the host's match terms on the client (the session set-up).
    std::function<void(const MatchTerms& terms)> OnMatchTerms;

  private:
    enum class Leg { ToHost, ToAll };
    struct Handler {
        const char* name;                                // operation name
        Leg leg;                                         // which leg the identifier is
        std::function<void(net::MessageReader&)> apply;  // decodes and applies the receiving part
    };

    void RegisterHandlers();
    void Add(uint32_t id, const char* name, Leg leg,
             std::function<void(net::MessageReader&)> apply);
    // Sends one leg (if the layer runs and this device may send that leg).
    void SendLeg(Leg leg, std::vector<uint8_t> bytes);
    // Sends the leg this device sends for an operation and applies the order here.
    void Issue(const char* name, uint32_t toHostId, uint32_t toAllId,
               const std::function<void(net::MessageWriter&)>& encode,
               const std::function<void()>& apply);
    // Runs a receiving part, reporting a rules error to the log instead of letting it escape.
    void Apply(const char* name, bool remote, const std::function<void()>& apply);
    void ReceiveDbFirst(const std::vector<uint8_t>& bytes);
    void ReceiveDbSecond(const std::string& dbName, const std::vector<uint8_t>& bytes);
    void Refuse(const std::string& why);

    Game& game_;
    INetworkLayer& net_;
    std::map<uint32_t, Handler> handlers_;
    uint64_t refused_ = 0;
};

}  // namespace talver
