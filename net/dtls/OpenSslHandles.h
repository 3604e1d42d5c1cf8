#pragma once
// Owning handles for OpenSSL objects: each frees its object when it goes out of scope.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace talver::net {

struct SslCtxFree {
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct SslFree {
    void operator()(SSL* p) const { SSL_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free_all(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};

using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;  // an SSL_CTX
using SslPtr = std::unique_ptr<SSL, SslFree>;            // an SSL connection
using BioPtr = std::unique_ptr<BIO, BioFree>;            // a BIO chain
using X509Ptr = std::unique_ptr<X509, X509Free>;         // a certificate
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;     // a key

}  // namespace talver::net
