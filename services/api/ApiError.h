#pragma once
// A refusal a handler throws; Api::Handle turns it into {"error": {"message", "code"}} under
// its status and counts it under its cause.

#include <stdexcept>
#include <string>

namespace talver::services {

class ApiError : public std::runtime_error {
  public:
    // `status` is the HTTP status (also the error's "code"); `cause` the refusal counter's
    // label; `message` the text the caller reads.
    ApiError(int status, std::string cause, const std::string& message)
        : std::runtime_error(message), status_(status), cause_(std::move(cause)) {}

    int Status() const { return status_; }
    const std::string& Cause() const { return cause_; }

  private:
    int status_;
    std::string cause_;
};

}  // namespace talver::services
