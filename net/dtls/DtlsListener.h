#pragma once
// The stateless front door of a DTLS server: ClientHellos from addresses without a session
// are answered with a HelloVerifyRequest carrying a cookie (DtlsCookieSecret) and nothing is
// kept; a ClientHello that returns a valid cookie proves its sender receives at its address,
// and only then is a connection handed out to finish the handshake on (DtlsSession's
// adopting constructor). Runs OpenSSL's DTLSv1_listen on one reusable connection over
// memory BIOs, one datagram at a time.
//
// No amplification: an answer longer than the datagram it answers is never sent (a real
// ClientHello is far longer than the 44-byte HelloVerifyRequest; a forged short one gets
// nothing), and datagrams that are not ClientHellos get no answer at all.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/dtls/DtlsContext.h"
#include "net/dtls/DtlsCookieSecret.h"
#include "net/dtls/OpenSslHandles.h"
#include "net/dtls/PeerAddress.h"

namespace talver::net {

struct DtlsListenerStats {
    uint64_t hello_verify_sent = 0;  // HelloVerifyRequests sent
    uint64_t accepted = 0;           // ClientHellos with a valid cookie
    uint64_t bad_cookie = 0;         // ClientHellos with a cookie that does not verify
    uint64_t ignored = 0;            // datagrams that were not a ClientHello
    uint64_t suppressed = 0;         // answers not sent because longer than their request
};

class DtlsListener {
  public:
    // What one datagram led to.
    struct Outcome {
        std::optional<std::vector<uint8_t>> reply;  // to send back to the sender, if any
        SslPtr accepted;  // set when the cookie verified: the connection to go on with
    };

    // `context` is a server context; it and `secret` outlive the listener. Throws DtlsError
    // when OpenSSL cannot create the connection.
    DtlsListener(const DtlsContext& context, const DtlsCookieSecret& secret);
    ~DtlsListener();
    DtlsListener(const DtlsListener&) = delete;
    DtlsListener& operator=(const DtlsListener&) = delete;

    // Takes one datagram from `from`, which has no session. Never throws for its content.
    Outcome Listen(std::span<const uint8_t> datagram, const PeerAddress& from);

    // Returns the counters.
    const DtlsListenerStats& Stats() const { return stats_; }

  private:
    void Fresh();
    static int Generate(SSL* ssl, unsigned char* cookie, unsigned int* length);
    static int Verify(SSL* ssl, const unsigned char* cookie, unsigned int length);

    SSL_CTX* ctx_;                       // the server context (not owned)
    const DtlsCookieSecret& secret_;     // makes and checks cookies
    SslPtr ssl_;                         // the reusable listening connection
    BIO* in_ = nullptr;                  // its input (owned by ssl_)
    BIO* out_ = nullptr;                 // its output (owned by ssl_)
    BIO_ADDR* peer_ = nullptr;           // scratch for DTLSv1_listen
    const PeerAddress* from_ = nullptr;  // the sender of the datagram being listened to
    DtlsListenerStats stats_;            // counters
};

}  // namespace talver::net
