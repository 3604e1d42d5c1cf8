#pragma once
// The host-client networking layer as the game sees it: one host and one client, whole
// messages delivered reliably and in order per direction, connection events and the host log.
// Implementations: an in-memory pair (tests, talver-cli) and the UDP/DTLS adapter (device).

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace talver {

// Client identity of each role on the layer.
inline constexpr uint64_t HOST_CLIENT_ID = 0;
inline constexpr uint64_t CLIENT_CLIENT_ID = 1;

enum class TransportKind { Direct, Relay };

// Where and how to reach the relay: its DTLS endpoint and the allocation this device holds
// (the host's own, or its place in the host's on a client, with the host's connection data).
struct RelayServerData {
    std::string address;
    uint16_t port = 0;
    std::vector<uint8_t> allocationIdBytes;
    std::vector<uint8_t> key;
    std::vector<uint8_t> connectionData;
    std::vector<uint8_t> hostConnectionData;  // a client's only
    bool isSecure = true;                     // DTLS
};

class INetworkLayer {
  public:
    using ConnectionHandler = std::function<void(uint64_t clientId)>;
    // sender: the client identity of the device that sent the message.
    using MessageHandler = std::function<void(uint64_t sender, std::span<const uint8_t> message)>;
    using LogHandler = std::function<void(const std::string& line)>;

    virtual ~INetworkLayer() = default;

    // Direct transport to an address and port (the default is "127.0.0.1", 7777).
    virtual void SetDirect(const std::string& address, uint16_t port) = 0;
    // Relay transport through the allocation in `data`, as host or as client.
    virtual void SetRelay(const RelayServerData& data, bool asHost) = 0;
    virtual TransportKind Transport() const = 0;

    // Starts listening as host / connecting as client. Returns false when the layer could not
    // start (the reason goes to the log).
    virtual bool StartHost() = 0;
    virtual bool StartClient() = 0;
    // Shuts the layer down after queued outgoing messages have gone. Safe to call when stopped.
    virtual void Shutdown() = 0;

    // Whether the layer runs (as host or client).
    virtual bool IsRunning() const = 0;
    virtual bool IsServer() const = 0;
    virtual bool IsHost() const = 0;
    // Whether this device runs as a client and its connection to the host stands.
    virtual bool IsConnectedClient() const = 0;
    // HOST_CLIENT_ID on the host, CLIENT_CLIENT_ID on the client.
    virtual uint64_t LocalClientId() const = 0;

    // Queues one message for the other device. Does nothing while the layer is not running.
    virtual void Send(std::vector<uint8_t> message) = 0;
    // Writes a line to this device's log; on a client the line also reaches the host's log.
    virtual void HostLog(const std::string& line) = 0;

    // How long the running connection may go unheard before it ends, from now on until the
    // next start (which goes back to the layer's own limit). A layer that cannot go unheard
    // ignores it.
    virtual void SetSilenceLimit(std::chrono::milliseconds /*limit*/) {}
    // How long nothing has been heard from the other device over the connection that stands;
    // zero while none stands.
    virtual std::chrono::milliseconds Silence() const { return {}; }
    // The other device's packets over the connection that stands: how many arrived, and how
    // many it had sent up to the newest that arrived (so the rest were lost on the way). Both
    // zero while none stands or for a layer that cannot lose any.
    struct PacketTally {
        uint64_t heard = 0;
        uint64_t sent = 0;
    };
    virtual PacketTally PacketsHeard() const { return {}; }
    // Whether the last connection ended because the host had started again without it (a
    // client's only).
    virtual bool PeerStartedAgain() const { return false; }
    // The match's resume key, from now on: a client proves with it that it returns to the
    // match; a host takes a new client in place of its silent one only with that proof. Empty
    // forgets it. A layer that cannot take a client back ignores it.
    virtual void SetResumeKey(std::vector<uint8_t> /*key*/) {}
    // Whether a host takes as its first client too only one proving the resume key (a host
    // continuing a match whose key it holds), from now on.
    virtual void DemandResumeProof(bool /*demand*/) {}
    // Moves the running connection's relay session onto another allocation (a new one of the
    // host, or the client's place in it) without ending the connection: only the transport under
    // it changes. False when no connection runs through a relay.
    virtual bool RebindRelay(const RelayServerData& /*data*/, bool /*asHost*/) { return false; }

    // Event handlers, set by the owner of the layer. OnClientConnected names the client (on
    // both ends); OnClientDisconnected names the device that is gone: the client on the host,
    // the host on a client.
    ConnectionHandler OnClientConnected;
    ConnectionHandler OnClientDisconnected;
    MessageHandler OnMessage;
    // The relay no longer knows the allocation the running connection is bound with (it
    // restarted without its store, or the allocation expired). Told again on each refusal.
    std::function<void()> OnRelayLost;
};

}  // namespace talver
