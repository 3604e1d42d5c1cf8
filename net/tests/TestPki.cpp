/*
 * Makes a CA and three certificates for one host name, differing in signer and validity, and keeps
 * one shared set from first use.
 */
#include "net/tests/TestPki.h"

namespace talver::net::test {
namespace {

constexpr long kDay = 24 * 3600;

// Returns a request for `name`, valid from `from_days` to `to_days` relative to now.
CertificateRequest Request(const char* name, bool ca, long from_days, long to_days) {
    CertificateRequest request;
    request.common_name = name;
    request.ca = ca;
    if (!ca) request.alt_names = std::string("DNS:") + name;
    // Offsets in seconds: the expired certificate's -10 and -1 days become -864000 and -86400.
    request.not_before = from_days * kDay;
    request.not_after = to_days * kDay;
    return request;
}

}  // namespace

TestPki MakeTestPki() {
    TestPki pki;
    pki.ca = MakeCertificate(Request("Talver Test CA", true, -1, 30));
    pki.server = MakeCertificate(Request("relay.test", false, -1, 30), &pki.ca);
    pki.expired = MakeCertificate(Request("relay.test", false, -10, -1), &pki.ca);
    pki.self_signed = MakeCertificate(Request("relay.test", false, -1, 30));
    return pki;
}

const TestPki& SharedTestPki() {
    // If making the set throws, the static stays uninitialised and the next call tries again.
    static const TestPki pki = MakeTestPki();
    return pki;
}

}  // namespace talver::net::test
