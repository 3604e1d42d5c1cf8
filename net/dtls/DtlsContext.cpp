/*
 * Builds the OpenSSL contexts for the two ends of a DTLS connection. Server and Client both start
 * from NewContext, which fixes the protocol version, options and ciphers, and then add what
 * differs: a certificate and key for the server, peer verification and trust roots for the client.
 * Certificates can come from files or from PEM text in memory. A failed load throws DtlsError, so
 * no half-configured context is returned from it.
 */
#include "net/dtls/DtlsContext.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "net/dtls/DtlsError.h"

namespace talver::net {
namespace {

// Every suite pairs ephemeral ECDHE with an AEAD cipher, so a certificate key that leaks later
// does not open recorded sessions. ECDSA and RSA variants are both listed because the suite has to
// match the server certificate's key type.
constexpr const char* kCiphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384";

SslCtxPtr NewContext(bool server) {
    // Empties this thread's OpenSSL error queue, so entries left by earlier calls are not mistaken
    // for the cause of a failure here.
    ERR_clear_error();
    SslCtxPtr ctx(SSL_CTX_new(server ? DTLS_server_method() : DTLS_client_method()));
    if (!ctx) throw DtlsError(WithOpenSslErrors("cannot create a DTLS context"));
    SSL_CTX_set_min_proto_version(ctx.get(), DTLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), DTLS1_2_VERSION);
    // With SSL_OP_NO_QUERY_MTU OpenSSL does not ask the BIO for the path MTU, so each session
    // needs its MTU set explicitly.
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_QUERY_MTU);
    if (SSL_CTX_set_cipher_list(ctx.get(), kCiphers) != 1) {
        throw DtlsError(WithOpenSslErrors("cannot set the DTLS ciphers"));
    }
    return ctx;
}

// The BIO reads the string's own memory without copying it, so text must outlive the returned BIO.
BioPtr MemoryOf(const std::string& text) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) throw DtlsError(WithOpenSslErrors("out of memory"));
    return bio;
}

// The first certificate in the text must be the server's own; those after it are sent as its
// chain, in the order given. The context takes its own reference to the leaf, whereas an extra
// certificate is handed over and must be freed here only if adding it fails.
void UseChainFromMemory(SSL_CTX* ctx, const std::string& pem) {
    BioPtr bio = MemoryOf(pem);
    X509Ptr leaf(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!leaf || SSL_CTX_use_certificate(ctx, leaf.get()) != 1) {
        throw DtlsError(WithOpenSslErrors("cannot read the server certificate"));
    }
    while (X509* extra = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        if (SSL_CTX_add_extra_chain_cert(ctx, extra) != 1) {  // takes ownership on success
            X509_free(extra);
            throw DtlsError(WithOpenSslErrors("cannot add a chain certificate"));
        }
    }
    ERR_clear_error();  // the loop ends on "no start line"
}

// Must run after UseChainFromMemory: OpenSSL compares the key with a certificate already loaded
// for the same key type, which is what the second error reports.
void UseKeyFromMemory(SSL_CTX* ctx, const std::string& pem) {
    BioPtr bio = MemoryOf(pem);
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) throw DtlsError(WithOpenSslErrors("cannot read the server private key"));
    if (SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
        throw DtlsError(WithOpenSslErrors("the private key does not match the certificate"));
    }
}

// Adds each certificate in the text to the store the context already owns. The store keeps its own
// reference, so cert can release its one at the end of each pass.
void TrustFromMemory(SSL_CTX* ctx, const std::string& pem) {
    BioPtr bio = MemoryOf(pem);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    int added = 0;
    while (X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        if (X509_STORE_add_cert(store, cert.get()) != 1) {
            throw DtlsError(WithOpenSslErrors("cannot trust a CA certificate"));
        }
        ++added;
    }
    // Reading past the last certificate leaves an error queued, which could confuse a later
    // SSL_get_error on this thread.
    ERR_clear_error();
    // Text without a certificate would otherwise go unnoticed until handshakes failed for lack of
    // a trusted root.
    if (added == 0) throw DtlsError("no CA certificate in the given PEM text");
}

}  // namespace

DtlsContext DtlsContext::Server(const DtlsServerCredentials& credentials) {
    SslCtxPtr ctx = NewContext(true);
    // Devices never resume a session: keeping every session in a cache, or issuing tickets,
    // would only cost the relay memory per device.
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_TICKET);
    // No record is larger than a datagram, so the write buffer each session keeps (OpenSSL
    // never releases it for DTLS) need not be sized for 16 KB records.
    SSL_CTX_set_max_send_fragment(ctx.get(), 1200);
    // The same two fields hold paths or PEM text depending on from_files. Both branches load the
    // certificate before the key.
    if (credentials.from_files) {
        if (SSL_CTX_use_certificate_chain_file(ctx.get(), credentials.certificate.c_str()) != 1) {
            throw DtlsError(WithOpenSslErrors("cannot read the server certificate file \"" +
                                              credentials.certificate + "\""));
        }
        if (SSL_CTX_use_PrivateKey_file(ctx.get(), credentials.private_key.c_str(),
                                        SSL_FILETYPE_PEM) != 1) {
            throw DtlsError(WithOpenSslErrors(
                "cannot use the server private key file (unreadable, or not the certificate's)"));
        }
    } else {
        UseChainFromMemory(ctx.get(), credentials.certificate);
        UseKeyFromMemory(ctx.get(), credentials.private_key);
    }
    // Catches what loading can miss: OpenSSL keeps a slot per key type, so an RSA key beside an
    // ECDSA certificate is not compared when it is set.
    if (SSL_CTX_check_private_key(ctx.get()) != 1) {
        throw DtlsError(WithOpenSslErrors("the private key does not match the certificate"));
    }
    return DtlsContext(std::move(ctx), true);
}

DtlsContext DtlsContext::Client(const DtlsClientTrust& trust) {
    SslCtxPtr ctx = NewContext(false);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    // The system roots are used only when neither CA source is given, so naming a CA replaces
    // them. A file and PEM text given together are both trusted.
    if (trust.ca_file.empty() && trust.ca_pem.empty()) {
        if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) {
            throw DtlsError(WithOpenSslErrors("cannot load the system root certificates"));
        }
    }
    if (!trust.ca_file.empty() &&
        SSL_CTX_load_verify_locations(ctx.get(), trust.ca_file.c_str(), nullptr) != 1) {
        throw DtlsError(WithOpenSslErrors("cannot read the CA file \"" + trust.ca_file + "\""));
    }
    if (!trust.ca_pem.empty()) TrustFromMemory(ctx.get(), trust.ca_pem);
    return DtlsContext(std::move(ctx), false);
}

}  // namespace talver::net
