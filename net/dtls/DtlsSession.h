#pragma once
// One DTLS 1.2 session (client or server end) over OpenSSL memory BIOs, without I/O: the owner
// feeds received datagrams one at a time, drains datagrams to send one at a time, writes and
// reads plaintext records, and calls OnTimer at NextDeadline() for handshake retransmission.
// Anything can ride inside, one plaintext record per datagram: the reliable channel's
// datagrams are written as records and read back whole.
//
// Retransmission timer. OpenSSL runs the DTLS handshake timer on its own wall clock
// (gettimeofday) and offers DTLSv1_get_timeout (time left) and DTLSv1_handle_timeout
// (retransmit if expired). The session maps it onto the caller's time line: after every call
// into OpenSSL it asks for the time left and sets NextDeadline() = now + left. OnTimer(now)
// at or after that deadline calls DTLSv1_handle_timeout; if OpenSSL's clock has not yet
// reached its own deadline (the caller's clock runs ahead of the wall clock, as a simulation
// does), nothing is sent and the deadline is recomputed from the time OpenSSL still reports.
// With the caller's clock tied to steady_clock the two agree. The schedule starts at
// `initial_retransmit` and doubles up to `longest_retransmit` (DTLS_set_timer_cb).
//
// Datagram boundaries. Reads use a memory BIO fed exactly one datagram before each call into
// OpenSSL. Writes go to a memory BIO too, and a BIO callback records the length of every write
// OpenSSL makes, so that PollDatagram hands out exactly the datagrams OpenSSL produced (a memory
// BIO alone would merge them). Both BIOs return "retry" at end of data
// (BIO_set_mem_eof_return(-1)); SSL_OP_NO_QUERY_MTU and DTLS_set_link_mtu(link_mtu) fix the
// datagram size, since a memory BIO cannot tell the MTU.

#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/channel/ChannelConfig.h"
#include "net/dtls/DtlsContext.h"
#include "net/dtls/OpenSslHandles.h"

namespace talver::net {

struct DtlsSessionConfig {
    std::string host_name;  // client: the name the server certificate must carry (also SNI)
    long link_mtu = 1200;   // largest datagram, DTLS headers included, bytes
    Duration initial_retransmit = std::chrono::seconds(1);   // first handshake retransmit wait
    Duration longest_retransmit = std::chrono::seconds(60);  // the doubling stops here
};

enum class DtlsEventKind {
    HandshakeDone,    // the session is established; plaintext may flow
    HandshakeFailed,  // the handshake failed; `reason` says why (certificate, host name, alert)
    Closed,           // the peer closed the session (close_notify)
    Failed,           // a fatal error after the handshake; `reason` says which
};

struct DtlsEvent {
    DtlsEventKind kind = DtlsEventKind::HandshakeDone;  // what happened
    std::string reason;                                 // failures: OpenSSL's reason
};

struct DtlsStats {
    uint64_t datagrams_in = 0;       // datagrams given to Receive
    uint64_t datagrams_out = 0;      // datagrams handed out by PollDatagram
    uint64_t bytes_in = 0;           // bytes of datagrams_in
    uint64_t bytes_out = 0;          // bytes of datagrams_out
    uint64_t records_in = 0;         // plaintext records read
    uint64_t records_out = 0;        // plaintext records written
    uint64_t refused_malformed = 0;  // datagrams that are not DTLS records at all
    uint64_t refused_records = 0;    // records dropped by OpenSSL (forged, tampered, replayed)
    uint64_t retransmits = 0;        // handshake retransmission timer expiries acted on
};

class DtlsSession {
  public:
    // Creates a session of the context's role. A client checks the server's chain against the
    // context's trust and `config.host_name` against the certificate. Throws DtlsError when
    // OpenSSL cannot create it, std::invalid_argument for a client without a host name.
    DtlsSession(const DtlsContext& context, DtlsSessionConfig config);
    // Creates a server session from `accepted`, a connection that has just verified a
    // ClientHello's cookie (DtlsListener); Start(now) then answers that hello. Throws
    // DtlsError when OpenSSL cannot create the BIOs.
    DtlsSession(SslPtr accepted, DtlsSessionConfig config);
    ~DtlsSession();
    DtlsSession(const DtlsSession&) = delete;
    DtlsSession& operator=(const DtlsSession&) = delete;

    // Client: sends the ClientHello. Server: nothing (it waits for one), or, made from an
    // accepted connection, answers its ClientHello. Call once.
    void Start(TimePoint now);
    // Takes one received datagram. Never throws for its content: garbage is counted, forged or
    // tampered records are dropped and counted, handshake failures become events.
    void Receive(std::span<const uint8_t> datagram, TimePoint now);
    // Returns the next datagram to send, std::nullopt when there is none.
    std::optional<std::vector<uint8_t>> PollDatagram();
    // Sends `plaintext` as one record. Returns false when the session is not established.
    // Throws std::length_error when it exceeds MaxPlaintext().
    bool Write(std::span<const uint8_t> plaintext);
    // Returns the next plaintext record received, std::nullopt when there is none.
    std::optional<std::vector<uint8_t>> Read();
    // Returns the next event, std::nullopt when there is none.
    std::optional<DtlsEvent> PollEvent();
    // Sends close_notify; the session then takes nothing more.
    void Close();

    // Returns when OnTimer must next be called, std::nullopt when no timer runs.
    std::optional<TimePoint> NextDeadline() const { return deadline_; }
    // Retransmits the last handshake flight when its timer has expired (see above).
    void OnTimer(TimePoint now);

    // Returns whether the handshake completed and the session is open.
    bool Established() const { return state_ == State::Open; }
    // Returns the largest plaintext record that fits one datagram (0 before the handshake).
    size_t MaxPlaintext() const;
    // Returns the counters.
    const DtlsStats& Stats() const { return stats_; }

    // The handshake retransmit wait after `previous_us` (0: the first), microseconds.
    static unsigned NextRetransmitUs(unsigned previous_us, Duration initial, Duration longest);

  private:
    enum class State { Idle, Handshaking, Open, Done };

    void Attach();
    void Handshake(TimePoint now);
    void ReadRecords(size_t datagram_size, int expected);
    void Fail(DtlsEventKind kind, std::string reason);
    std::string FailureReason() const;
    void UpdateDeadline(TimePoint now);
    static long OnWrite(BIO* bio, int operation, const char* data, size_t length, int argi,
                        long argl, int ret, size_t* processed);

    DtlsSessionConfig config_;           // host name, MTU, timer start
    SslPtr ssl_;                         // the OpenSSL session
    BIO* in_ = nullptr;                  // memory BIO fed received datagrams (owned by ssl_)
    BIO* out_ = nullptr;                 // memory BIO OpenSSL writes datagrams to (owned by ssl_)
    std::deque<size_t> out_lengths_;     // length of each datagram waiting in out_
    State state_ = State::Idle;          // where the session is
    bool adopted_ = false;               // made from an accepted connection holding a hello
    std::optional<TimePoint> deadline_;  // retransmission deadline on the caller's time line
    std::deque<std::vector<uint8_t>> plaintext_;  // records read, not yet taken
    std::deque<DtlsEvent> events_;                // events not yet polled
    DtlsStats stats_;                             // counters
};

}  // namespace talver::net
