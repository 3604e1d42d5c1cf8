/*
 * Builds an X.509 certificate around a fresh P-256 key and returns both as PEM text.
 * MakeCertificate parses the issuer if there is one, fills in the fields, adds the extensions and
 * signs last, because the signature covers everything set before it. The helpers wrap OpenSSL
 * objects in owning handles, so a failed Check can throw at any step without leaking them.
 */
#include "net/dtls/CertificateMaker.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <stdexcept>

#include "net/dtls/OpenSslHandles.h"

namespace talver::net {
namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("cannot ") + what);
}

PkeyPtr NewKey() {
    PkeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "generate a key");
    return key;
}

// The BIO reads straight from the characters of `pem` without copying them, so `pem` must outlive
// it. ReadCert and ReadKey use it within a single expression.
BioPtr ReadBio(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Check(bio != nullptr, "read the issuer");
    return bio;
}

X509Ptr ReadCert(const std::string& pem) {
    X509Ptr cert(PEM_read_bio_X509(ReadBio(pem).get(), nullptr, nullptr, nullptr));
    Check(cert != nullptr, "read the issuer's certificate");
    return cert;
}

PkeyPtr ReadKey(const std::string& pem) {
    PkeyPtr key(PEM_read_bio_PrivateKey(ReadBio(pem).get(), nullptr, nullptr, nullptr));
    Check(key != nullptr, "read the issuer's key");
    return key;
}

std::string TakeText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it is copied out before the caller's handle frees it.
    return std::string(data, static_cast<size_t>(n));
}

std::string CertPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(bio != nullptr && PEM_write_bio_X509(bio.get(), cert) == 1, "write a certificate");
    return TakeText(bio.get());
}

std::string KeyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(bio != nullptr &&
              PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "write a key");
    return TakeText(bio.get());
}

// `value` is in OpenSSL's configuration syntax. Some values are worked out from the two
// certificates in the context: "hash" from the key of `cert`, "keyid" from the issuer's key
// identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "make a certificate extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

void AddNameEntry(X509_NAME* name, const char* field, const std::string& value) {
    if (value.empty()) return;
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
}

void SetRandomSerial(X509* cert) {
    std::uint32_t serial = 0;  // random, so that certificates of rewritten sets never clash
    Check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1,
          "draw a serial number");
    // The shift and the added one keep the serial positive and never zero: a drawn 0 becomes 1, a
    // drawn 7 becomes 4.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(serial >> 1) + 1);
}

// Adds the extensions of `request` to `cert`, whose issuer is `signer` (itself if self-signed).
void AddExtensions(X509* cert, X509* signer, const CertificateRequest& request) {
    // Hashes the public key of `cert`, which must therefore be set already.
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (request.ca) {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // A CA ends here, so its alt_names are ignored.
        return;
    }
    // The same pointer means self-signed: there is no separate issuer key to point to.
    if (signer != cert) AddExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    if (!request.alt_names.empty()) {
        AddExtension(cert, signer, NID_subject_alt_name, request.alt_names.c_str());
    }
}

}  // namespace

PemPair MakeCertificate(const CertificateRequest& request, const PemPair* issuer) {
    X509Ptr issuer_cert = issuer ? ReadCert(issuer->certificate) : nullptr;
    PkeyPtr issuer_key = issuer ? ReadKey(issuer->key) : nullptr;
    PkeyPtr key = NewKey();
    X509Ptr cert(X509_new());
    Check(cert != nullptr, "make a certificate");
    // The field counts from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    SetRandomSerial(cert.get());
    // The offset is added to the current time; the default of -3600 lets a peer whose clock is up
    // to an hour slow accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), request.not_before);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.not_after);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    AddNameEntry(name, "O", request.organization);
    AddNameEntry(name, "CN", request.common_name);
    X509* signer = issuer_cert ? issuer_cert.get() : cert.get();
    // When self-signed, this copies the certificate's own subject, so the name entries have to be
    // in place first.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtensions(cert.get(), signer, request);
    // X509_sign returns the signature's size, and 0 on failure.
    Check(X509_sign(cert.get(), issuer_key ? issuer_key.get() : key.get(), EVP_sha256()) > 0,
          "sign a certificate");
    return {CertPem(cert.get()), KeyPem(key.get())};
}

}  // namespace talver::net
