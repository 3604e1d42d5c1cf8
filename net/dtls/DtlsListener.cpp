/*
 * Passes each datagram through memory BIOs into DTLSv1_listen and turns the result into an
 * optional reply and an optional accepted connection. OpenSSL calls the two static cookie
 * callbacks from inside that call, so the sender's address reaches them through from_, which is
 * set only for its duration. The same SSL object serves one datagram after another until it is
 * handed out or fails, and then Fresh puts a new one in its place.
 */
#include "net/dtls/DtlsListener.h"

#include <openssl/err.h>

#include <stdexcept>

#include "net/dtls/DtlsError.h"

namespace talver::net {
namespace {

// Holds the listener a listening connection belongs to.
int ListenerIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

}  // namespace

DtlsListener::DtlsListener(const DtlsContext& context, const DtlsCookieSecret& secret)
    : ctx_(context.Get()), secret_(secret) {
    if (!context.IsServer()) throw std::invalid_argument("DtlsListener: needs a server context");
    // The callbacks belong to the context, which others may share, so they are static and find
    // their listener through the connection's ex data.
    SSL_CTX_set_cookie_generate_cb(ctx_, &DtlsListener::Generate);
    SSL_CTX_set_cookie_verify_cb(ctx_, &DtlsListener::Verify);
    peer_ = BIO_ADDR_new();
    if (!peer_) throw DtlsError(WithOpenSslErrors("out of memory"));
    Fresh();
}

DtlsListener::~DtlsListener() {
    ssl_.reset();
    BIO_ADDR_free(peer_);
}

void DtlsListener::Fresh() {
    ERR_clear_error();
    SslPtr ssl(SSL_new(ctx_));
    BioPtr in(BIO_new(BIO_s_mem()));
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!ssl || !in || !out) throw DtlsError(WithOpenSslErrors("cannot create a DTLS listener"));
    // With -1 an empty memory BIO reports "try again later" instead of end of file, which OpenSSL
    // would take for a lost connection.
    BIO_set_mem_eof_return(in.get(), -1);
    BIO_set_mem_eof_return(out.get(), -1);
    in_ = in.release();
    out_ = out.release();
    // From here the SSL object owns both BIOs; in_ and out_ are plain pointers that become invalid
    // with it.
    SSL_set_bio(ssl.get(), in_, out_);
    SSL_set_options(ssl.get(), SSL_OP_NO_QUERY_MTU | SSL_OP_COOKIE_EXCHANGE);
    SSL_set_accept_state(ssl.get());
    SSL_set_ex_data(ssl.get(), ListenerIndex(), this);
    ssl_ = std::move(ssl);
}

DtlsListener::Outcome DtlsListener::Listen(std::span<const uint8_t> datagram,
                                           const PeerAddress& from) {
    Outcome outcome;
    (void)BIO_reset(in_);
    (void)BIO_reset(out_);
    if (datagram.empty()) {
        ++stats_.ignored;
        return outcome;
    }
    BIO_write(in_, datagram.data(), static_cast<int>(datagram.size()));
    from_ = &from;
    ERR_clear_error();
    const int result = DTLSv1_listen(ssl_.get(), peer_);
    from_ = nullptr;
    ERR_clear_error();
    const size_t pending = BIO_ctrl_pending(out_);
    if (pending > 0) {
        std::vector<uint8_t> reply(pending);
        BIO_read(out_, reply.data(), static_cast<int>(pending));
        if (reply.size() > datagram.size()) {
            ++stats_.suppressed;
        } else {
            ++stats_.hello_verify_sent;
            outcome.reply = std::move(reply);
        }
    }
    // 1 means a verified cookie, 0 means no connection yet (an answer was made or the datagram was
    // dropped), and a negative value is a fatal error.
    if (result == 1) {
        ++stats_.accepted;
        // The cookie is verified: the handshake goes on without checking it again (and
        // without this listener, which may be gone by then).
        SSL_set_ex_data(ssl_.get(), ListenerIndex(), nullptr);
        SSL_clear_options(ssl_.get(), SSL_OP_COOKIE_EXCHANGE);
        outcome.accepted = std::move(ssl_);
        // The connection just moved out took its BIOs along, so in_ and out_ must be replaced
        // before the next datagram.
        Fresh();
    } else if (result < 0) {
        ++stats_.ignored;
        Fresh();  // a fatal error leaves the connection unusable
    } else if (pending == 0) {
        ++stats_.ignored;
    }
    return outcome;
}

int DtlsListener::Generate(SSL* ssl, unsigned char* cookie, unsigned int* length) {
    auto* self = static_cast<DtlsListener*>(SSL_get_ex_data(ssl, ListenerIndex()));
    // Outside Listen there is no sender to bind a cookie to, so the callback reports failure.
    if (!self || !self->from_) return 0;
    const DtlsCookie made = self->secret_.Make(self->from_->Bytes());
    std::copy(made.begin(), made.end(), cookie);
    *length = static_cast<unsigned int>(made.size());
    return 1;
}

int DtlsListener::Verify(SSL* ssl, const unsigned char* cookie, unsigned int length) {
    auto* self = static_cast<DtlsListener*>(SSL_get_ex_data(ssl, ListenerIndex()));
    if (!self || !self->from_) return 0;
    if (self->secret_.Check(self->from_->Bytes(), {cookie, length})) return 1;
    ++self->stats_.bad_cookie;
    return 0;
}

}  // namespace talver::net
