#pragma once
// Test helper: certificates and keys made at test time (nothing is committed). A private CA, a
// server certificate it signs, an expired one, and a self-signed one.

#include "net/dtls/CertificateMaker.h"

namespace talver::net::test {

// Every certificate one test run needs. Creating it takes a few milliseconds (P-256 keys).
struct TestPki {
    PemPair ca;           // self-signed CA "Talver Test CA"
    PemPair server;       // for "relay.test", signed by the CA, valid now
    PemPair expired;      // for "relay.test", signed by the CA, expired yesterday
    PemPair self_signed;  // for "relay.test", self-signed, trusted by nobody
};

// Returns a fresh set. Throws std::runtime_error when OpenSSL fails.
TestPki MakeTestPki();

// Returns the set made once per test program.
const TestPki& SharedTestPki();

}  // namespace talver::net::test
