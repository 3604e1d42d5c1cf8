#pragma once
// The host-client networking layer over the reliable channel: one host and one client, whole
// messages in order per direction, connection events and the host log, on any datagram
// transport (plain UDP for a direct start, DTLS to a relay). Nothing here reads a socket: the
// owner hands over every received datagram (Receive) and calls Poll(now) after datagrams
// arrive and whenever NextDeadline() passes; OnWake tells it the deadline may have moved. Calls
// the game makes without a time (Send, HostLog, Shutdown) take it from the clock function.
//
// Events: OnClientConnected(CLIENT_CLIENT_ID) on both ends when the handshake completes;
// OnMessage(sender, bytes) with the sender's identity (the host's 0 on a client, the client's 1
// on the host); OnClientDisconnected(identity of the device that is gone: the client's on the
// host, the host's on a client) when the connection ends without this end's Shutdown — the
// peer closed, fell silent for the idle timeout, refused or never answered. After the event the
// layer is stopped. Nothing is reported after Shutdown.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/DatagramTransport.h"
#include "core/platform/INetworkLayer.h"
#include "net/channel/ChannelConfig.h"
#include "net/channel/ChannelEvent.h"
#include "net/channel/ChannelStats.h"

namespace talver {

namespace net {
class ReliableChannel;
}

class Log;

class ChannelNetworkLayer : public INetworkLayer {
  public:
    using Clock = std::function<net::TimePoint()>;

    // How long a closed channel stays open after its close handshake, answering a peer that
    // missed the last acknowledgement.
    static constexpr net::Duration LINGER = std::chrono::seconds(2);
    // A host whose client has been silent this long takes a connect request from another
    // client that proves the match's resume key (SetResumeKey) as that client started again:
    // the old connection is dropped unannounced and the new one served, reported as a new
    // connection. Any other is turned away as a second client.
    static constexpr net::Duration REPLACE_SILENT_AFTER = std::chrono::seconds(3);
    // A client through the relay waits at least this long for the host's answer: its first
    // requests wait for the DTLS handshake and the bind at the relay, each retried on loss.
    static constexpr net::Duration RELAY_CONNECT_TIMEOUT = std::chrono::seconds(30);

    // `config.version_text` is sent in the handshake (the program version when empty).
    // `random` supplies connection ids. All references outlive the layer.
    ChannelNetworkLayer(DatagramTransport& transport, Clock clock, net::RandomBytes random,
                        Log& log, net::ChannelConfig config = {});
    ~ChannelNetworkLayer() override;
    ChannelNetworkLayer(const ChannelNetworkLayer&) = delete;
    ChannelNetworkLayer& operator=(const ChannelNetworkLayer&) = delete;

    // ---- INetworkLayer ----
    void SetDirect(const std::string& address, uint16_t port) override;
    // The relay endpoint becomes the one to open; with a relay transport given
    // (SetRelayTransport) the layer switches to it and hands it the allocation.
    void SetRelay(const RelayServerData& data, bool asHost) override;
    TransportKind Transport() const override { return transport_->Kind(); }
    bool StartHost() override;
    bool StartClient() override;
    void Shutdown() override;
    bool IsRunning() const override { return running_; }
    bool IsServer() const override { return running_ && asHost_; }
    bool IsHost() const override { return running_ && asHost_; }
    bool IsConnectedClient() const override { return running_ && !asHost_ && connected_; }
    uint64_t LocalClientId() const override { return asHost_ ? HOST_CLIENT_ID : CLIENT_CLIENT_ID; }
    void Send(std::vector<uint8_t> message) override;
    void HostLog(const std::string& line) override;
    void SetSilenceLimit(std::chrono::milliseconds limit) override;
    std::chrono::milliseconds Silence() const override;
    PacketTally PacketsHeard() const override;
    bool PeerStartedAgain() const override { return peerRestarted_; }
    void SetResumeKey(std::vector<uint8_t> key) override;
    void DemandResumeProof(bool demand) override;
    bool RebindRelay(const RelayServerData& data, bool asHost) override;

    // ---- driven by the owner ----
    // Takes one datagram that arrived. Returns whether the channel accepted it (a refused one —
    // damaged, malformed, replayed, for another connection, a stranger's request — changes
    // nothing); a host transport answers only the sender of accepted datagrams, and a turned-away
    // stranger is answered through the transport's Reply at once. Call Poll afterwards.
    bool Receive(std::span<const uint8_t> datagram, net::TimePoint now);
    // Runs the timers due at `now`, sends what is ready and reports the events.
    void Poll(net::TimePoint now);
    // When Poll must next be called; nullopt when nothing waits for time.
    std::optional<net::TimePoint> NextDeadline() const;
    // Set by the owner: called after every step that may have changed NextDeadline().
    std::function<void()> OnWake;

    // The relay transport's news that the relay does not know its allocation: OnRelayLost,
    // while a connection runs.
    void RelayLost();
    // Replaces the transport while the layer is stopped and done draining (a relay session
    // instead of plain UDP). Returns false otherwise.
    bool SetTransport(DatagramTransport& transport);
    // The transport SetRelay switches to (SetDirect switches back to the one of the
    // constructor). Outlives the layer.
    void SetRelayTransport(DatagramTransport& relay) { relayTransport_ = &relay; }
    // Whether the channel still runs after a Shutdown or the peer's close: delivering what was
    // queued, confirming the close or lingering. The owner keeps polling until it ends.
    bool Draining() const { return channel_ != nullptr && !running_; }
    // Whether the connection to the other device stands (both ends).
    bool Connected() const { return running_ && connected_; }
    // Counters of the current channel, or of the last one once it is gone.
    net::ChannelStats Stats() const;
    const std::string& Address() const { return address_; }
    uint16_t Port() const { return port_; }
    // The relay data last set, and for which role; nullopt when none was set.
    const std::optional<std::pair<RelayServerData, bool>>& Relay() const { return relay_; }

  private:
    bool Start(bool asHost);
    bool ReplaceSilentClient(std::span<const uint8_t> datagram, net::TimePoint now);
    void Pump(net::TimePoint now);
    void Handle(net::ChannelEvent& event, net::TimePoint now);
    void PeerGone(const std::string& why);
    void EndChannel(net::TimePoint now, bool linger);
    void Stop();
    uint64_t PeerId() const { return asHost_ ? CLIENT_CLIENT_ID : HOST_CLIENT_ID; }

    DatagramTransport* transport_;
    DatagramTransport* directTransport_;
    DatagramTransport* relayTransport_ = nullptr;
    Clock clock_;
    net::RandomBytes random_;
    Log& log_;
    net::ChannelConfig config_;
    std::string address_ = "127.0.0.1";  // the direct endpoint
    uint16_t port_ = 7777;
    std::optional<std::pair<RelayServerData, bool>> relay_;

    std::unique_ptr<net::ReliableChannel> channel_;  // the connection, while running or draining
    net::ChannelStats lastStats_;                    // counters of the last channel
    bool running_ = false;        // started and not shut down, and the connection not over
    bool asHost_ = false;         // the last start was as host
    bool connected_ = false;      // the handshake completed
    bool peerRestarted_ = false;  // the last connection ended: the host had started again
    std::optional<net::TimePoint> lingerUntil_;  // a closed channel answers until then
    bool pumping_ = false;                       // Pump runs (a handler called back in)
    bool pumpAgain_ = false;                     // something was queued during Pump
};

}  // namespace talver
