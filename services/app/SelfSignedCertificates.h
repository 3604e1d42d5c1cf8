#pragma once
// A local certificate authority and a server certificate it signs, for running the services
// without a public certificate: devices trust the CA through their CA-file setting.

#include <string>

namespace talver::services {

// Writes DIR/ca.pem (the CA certificate), DIR/server.pem (a server certificate for
// "localhost" and 127.0.0.1 signed by it) and DIR/server.key (its private key, mode 0600),
// creating DIR when needed. Throws std::runtime_error when a key, a certificate or a file
// cannot be made.
void WriteSelfSignedCertificates(const std::string& dir);

}  // namespace talver::services
