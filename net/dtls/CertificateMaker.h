#pragma once
// Certificates and their keys made on the spot with OpenSSL: a local CA and the server
// certificates it signs, for a relay or an API run without a public certificate, and for tests.

#include <string>

namespace talver::net {

// A certificate and its key, both PEM.
struct PemPair {
    std::string certificate;  // PEM certificate
    std::string key;          // PEM private key (PKCS#8, unencrypted)
};

// What one certificate says. Times are seconds from now, negative for the past.
struct CertificateRequest {
    std::string common_name;   // subject CN
    std::string organization;  // subject O, left out when empty
    bool ca = false;           // a CA that signs certificates, else a TLS server certificate
    std::string alt_names;     // a server's subjectAltName ("DNS:localhost,IP:127.0.0.1"), or none
    long not_before = -3600;   // start of validity
    long not_after = 10L * 365 * 24 * 3600;  // end of validity
};

// Returns a fresh P-256 key and a certificate for it with a random serial, signed by `issuer`
// (its own key when null, i.e. self-signed). A CA gets basic constraints CA:TRUE with path
// length 0 and may sign certificates and CRLs; a server certificate gets CA:FALSE, digital
// signature, serverAuth and its subjectAltName. Throws std::runtime_error ("cannot ...") when
// OpenSSL fails or `issuer` does not parse.
PemPair MakeCertificate(const CertificateRequest& request, const PemPair* issuer = nullptr);

}  // namespace talver::net
