#pragma once
// The shared DTLS 1.2 settings of one end: for a server its certificate chain and key, for a
// client the certificates it trusts. One context serves any number of sessions.

#include <string>

#include "net/dtls/OpenSslHandles.h"

namespace talver::net {

// What a server presents. Each field is PEM text, or a path when the matching *_file flag is
// set. The certificate field may hold the whole chain, leaf first.
struct DtlsServerCredentials {
    std::string certificate;  // PEM certificate chain, or its path
    std::string private_key;  // PEM private key, or its path (never logged)
    bool from_files = false;  // both fields are file paths rather than PEM text
};

// Whom a client trusts. With both fields empty the system's root certificates are used;
// otherwise only the given ones (a private relay).
struct DtlsClientTrust {
    std::string ca_file;  // path of a PEM file of trusted CA certificates
    std::string ca_pem;   // PEM text of trusted CA certificates
};

class DtlsContext {
  public:
    // Returns a server context presenting `credentials`. Throws DtlsError when the
    // certificate or key cannot be read or do not match.
    static DtlsContext Server(const DtlsServerCredentials& credentials);
    // Returns a client context trusting `trust`. Throws DtlsError when the CA file or text
    // cannot be read or the system roots cannot be loaded.
    static DtlsContext Client(const DtlsClientTrust& trust);

    // Returns whether sessions made from this context act as servers.
    bool IsServer() const { return server_; }
    // Returns the OpenSSL context (owned by this object).
    SSL_CTX* Get() const { return ctx_.get(); }

  private:
    DtlsContext(SslCtxPtr ctx, bool server) : ctx_(std::move(ctx)), server_(server) {}

    SslCtxPtr ctx_;  // DTLS 1.2 only, AEAD ciphers, no renegotiation
    bool server_;    // server or client context
};

}  // namespace talver::net
