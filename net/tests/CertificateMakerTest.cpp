// Certificates made on the spot: a server certificate verifies under the CA that signed it for
// the names and addresses it carries and for no other, while it is valid; a self-signed one,
// or one under another CA, verifies under nothing; a broken issuer is refused with a reason.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "net/dtls/CertificateMaker.h"
#include "net/dtls/OpenSslHandles.h"

namespace talver::net {
namespace {

struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};

X509Ptr Cert(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Returns whether `leaf` verifies for a TLS server named `host` (a name or an address) under
// `ca`, the only trusted certificate.
bool Verifies(const PemPair& leaf, const PemPair& ca, const std::string& host) {
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    X509Ptr root = Cert(ca.certificate), cert = Cert(leaf.certificate);
    X509_STORE_add_cert(store.get(), root.get());
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    return X509_verify_cert(ctx.get()) == 1;
}

CertificateRequest Server(long not_before = -3600, long not_after = 3600) {
    CertificateRequest request;
    request.common_name = "localhost";
    request.organization = "Talver local";
    request.alt_names = "DNS:localhost,IP:127.0.0.1";
    request.not_before = not_before;
    request.not_after = not_after;
    return request;
}

CertificateRequest Ca() {
    CertificateRequest request;
    request.common_name = "Talver local CA";
    request.ca = true;
    return request;
}

struct VerifyCase {
    const char* name;
    const char* host;  // what the client expects
    bool expired;      // the server certificate ended a second ago
    bool self_signed;  // the server certificate signs itself
    bool other_ca;     // the client trusts an unrelated CA of the same name
    bool verifies;     // what the client decides
};

void PrintTo(const VerifyCase& c, std::ostream* os) {
    *os << c.name;
}

class CertificateMakerVerifyTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(CertificateMakerVerifyTest, ServerCertificateUnderItsCa) {
    const VerifyCase& c = GetParam();
    const PemPair ca = MakeCertificate(Ca());
    const CertificateRequest request = c.expired ? Server(-7200, -1) : Server();
    const PemPair server = MakeCertificate(request, c.self_signed ? nullptr : &ca);
    EXPECT_EQ(Verifies(server, c.other_ca ? MakeCertificate(Ca()) : ca, c.host), c.verifies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateMakerVerifyTest,
    ::testing::Values(VerifyCase{"HostName", "localhost", false, false, false, true},
                      VerifyCase{"Address", "127.0.0.1", false, false, false, true},
                      VerifyCase{"OtherName", "relay.test", false, false, false, false},
                      VerifyCase{"OtherAddress", "127.0.0.2", false, false, false, false},
                      VerifyCase{"Expired", "localhost", true, false, false, false},
                      VerifyCase{"SelfSigned", "localhost", false, true, false, false},
                      VerifyCase{"OtherCa", "localhost", false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A server certificate cannot sign: one made "under" it does not verify.
TEST(CertificateMaker, OnlyTheCaSigns) {
    const PemPair ca = MakeCertificate(Ca());
    const PemPair server = MakeCertificate(Server(), &ca);
    EXPECT_FALSE(Verifies(MakeCertificate(Server(), &server), ca, "localhost"));
}

TEST(CertificateMaker, BrokenIssuerIsRefusedWithTheReason) {
    const PemPair ca = MakeCertificate(Ca());
    const std::pair<PemPair, const char*> broken[] = {
        {{"not a certificate", ca.key}, "cannot read the issuer's certificate"},
        {{ca.certificate, "not a key"}, "cannot read the issuer's key"},
    };
    for (const auto& [issuer, reason] : broken) {
        try {
            MakeCertificate(Server(), &issuer);
            ADD_FAILURE() << "no error for " << reason;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), reason);
        }
    }
}

}  // namespace
}  // namespace talver::net
