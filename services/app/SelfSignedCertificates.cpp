/*
 * Builds a two-level certificate set in memory with OpenSSL and writes it out as PEM files. The CA
 * key and certificate come first, because NewCert needs both to sign the server certificate. The
 * CA's private key is never written and is freed on return, so nothing more can be signed with it
 * later. Check turns a failed result into an exception, and the unique_ptr types then release what
 * was already made.
 */
#include "services/app/SelfSignedCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace talver::services {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
// fclose must not be given null; unique_ptr skips its deleter for a null pointer, so a failed
// fopen does not reach it.
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Ten years of 365 days, 315,360,000 seconds; leap days are not counted.
constexpr long kValidSeconds = 10L * 365 * 24 * 3600;

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("--self-signed: cannot ") + what);
    }
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "generate a key");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // "hash" is computed from the subject's public key and "keyid" is taken from the issuer, so
    // the context must carry both certificates, and the subject's key must be set before this
    // runs.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "make a certificate extension");
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Returns a certificate for `subject_key` named `common_name`, signed by `issuer_key` with
// `issuer` as its issuer (itself when null).
Cert NewCert(EVP_PKEY* subject_key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key) {
    Cert cert(X509_new());
    Check(cert != nullptr, "make a certificate");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    std::uint32_t serial = 0;  // random, so that certificates of rewritten sets never clash
    Check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1,
          "draw a serial number");
    // Adding 1 rules out a zero serial: a draw of 0 gives 1, a draw of 5 gives 2 + 1 = 3.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(serial >> 1) + 1);
    // Starting an hour in the past lets a device whose clock runs a little behind accept a
    // certificate made just now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
    X509_set_pubkey(cert.get(), subject_key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Talver local"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // For the CA the signer is the certificate itself, so its subject name must be complete before
    // it is copied as the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        // pathlen:0 lets this CA sign server certificates but no further CA below it.
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // This copies the issuer's subject key identifier and fails if there is none; the CA got
        // its own when it went through this function.
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients compare the host they dialled with these entries, so a connection by another
        // name or address fails host name verification.
        AddExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    }
    // Signing comes last because the signature covers every field set above. X509_sign returns the
    // signature's size, hence the test for more than zero.
    Check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "sign a certificate");
    return cert;
}

std::unique_ptr<FILE, FileClose> OpenForWriting(const std::filesystem::path& path, int mode) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    Check(file != nullptr, ("write " + path.string()).c_str());
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
    return file;
}

void WriteCert(const std::filesystem::path& path, X509* cert) {
    auto file = OpenForWriting(path, 0644);
    Check(PEM_write_X509(file.get(), cert) == 1, ("write " + path.string()).c_str());
}

}  // namespace

void WriteSelfSignedCertificates(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    Key ca_key = NewKey();
    Cert ca = NewCert(ca_key.get(), "Talver local CA", nullptr, ca_key.get());
    Key server_key = NewKey();
    Cert server = NewCert(server_key.get(), "localhost", ca.get(), ca_key.get());
    {
        auto file = OpenForWriting(fs::path(dir) / "server.key", 0600);
        // The null cipher leaves the key unencrypted, so loading it takes no passphrase.
        Check(PEM_write_PrivateKey(file.get(), server_key.get(), nullptr, nullptr, 0, nullptr,
                                   nullptr) == 1,
              "write server.key");
    }
    WriteCert(fs::path(dir) / "server.pem", server.get());
    // In an empty directory ca.pem appears last, so a run that stops before it leaves a set that
    // PrepareTlsFiles makes anew.
    WriteCert(fs::path(dir) / "ca.pem", ca.get());
}

}  // namespace talver::services
