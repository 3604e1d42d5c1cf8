#pragma once
// The error raised when a DTLS context or session cannot be set up (unreadable certificate,
// key that does not match, CA file missing). Failures of a handshake are events, not errors.

#include <stdexcept>
#include <string>

namespace talver::net {

class DtlsError : public std::runtime_error {
  public:
    explicit DtlsError(const std::string& what) : std::runtime_error(what) {}
};

// Returns `what` followed by OpenSSL's queued error reasons, and clears the queue.
std::string WithOpenSslErrors(const std::string& what);

}  // namespace talver::net
