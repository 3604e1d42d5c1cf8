/*
 * Makes X.509 certificates in memory with OpenSSL and hands them out as PEM text. MakeTestPki
 * gives each certificate its own key, and the CA comes first because the server and expired
 * certificates are signed with its key. Only strings leave the file, so no OpenSSL object outlives
 * the call that made it. Failures caught by Check become std::runtime_error.
 */
#include "net/tests/TestPki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "net/dtls/OpenSslHandles.h"

namespace talver::net::test {
namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("TestPki: ") + what);
}

PkeyPtr NewKey() {
    PkeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// Adds one extension, with value in OpenSSL's configuration syntax, where a leading "critical,"
// sets the critical flag.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so ext still belongs to this function and is freed below.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Returns a certificate for `name` valid from `from_days` to `to_days` relative to now, signed
// by `issuer` with `issuer_key` (itself when issuer is null).
X509Ptr MakeCert(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                 long from_days, long to_days, long serial) {
    X509Ptr cert(X509_new());
    Check(cert != nullptr, "certificate");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Offsets are in seconds from now: -1 day is -86400, and the pair -10 and -1 gives a period
    // that ended a day ago.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), from_days * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), to_days * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // The name is copied, so for a self-signed certificate the CN must already be in subject here.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
    X509* signer = issuer ? issuer : cert.get();
    if (ca) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        // OpenSSL's host check goes by the DNS alternative names when there are some, so the CN
        // alone would not decide.
        AddExtension(cert.get(), signer, NID_subject_alt_name,
                     (std::string("DNS:") + name).c_str());
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers all the fields set above. X509_sign returns
    // the signature's size, or 0 on failure.
    Check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string CertPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, which has no terminator, so the string is copied by
    // length before bio is freed.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
}

std::string KeyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key PEM");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
}

}  // namespace

TestPki MakeTestPki() {
    TestPki pki;
    PkeyPtr ca_key = NewKey();
    X509Ptr ca = MakeCert("Talver Test CA", ca_key.get(), nullptr, nullptr, true, -1, 30, 1);
    pki.ca = {CertPem(ca.get()), KeyPem(ca_key.get())};

    PkeyPtr server_key = NewKey();
    X509Ptr server =
        MakeCert("relay.test", server_key.get(), ca.get(), ca_key.get(), false, -1, 30, 2);
    pki.server = {CertPem(server.get()), KeyPem(server_key.get())};

    PkeyPtr expired_key = NewKey();
    X509Ptr expired =
        MakeCert("relay.test", expired_key.get(), ca.get(), ca_key.get(), false, -10, -1, 3);
    pki.expired = {CertPem(expired.get()), KeyPem(expired_key.get())};

    // A null issuer makes MakeCert sign with the certificate's own key; name and validity match
    // the server's, so trust is what sets them apart.
    PkeyPtr lone_key = NewKey();
    X509Ptr lone = MakeCert("relay.test", lone_key.get(), nullptr, nullptr, false, -1, 30, 4);
    pki.self_signed = {CertPem(lone.get()), KeyPem(lone_key.get())};
    return pki;
}

const TestPki& SharedTestPki() {
    static const TestPki pki = MakeTestPki();
    return pki;
}

}  // namespace talver::net::test
