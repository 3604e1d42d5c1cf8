#pragma once
// One HTTP request as the API sees it and the answer it gives, free of any HTTP library.

#include <string>

namespace talver::services {

struct HttpRequest {
    std::string method;              // "GET", "POST", ...
    std::string target;              // the request target, "/v1/lobbies/abc?x=1"
    std::string authorization;       // the Authorization header, empty when absent
    std::string body;                // the body (empty when body_too_large)
    std::string remote_address;      // the peer's address without its port
    bool body_too_large = false;     // the body went over the server's limit and was not read
    bool malformed = false;          // not well-formed HTTP
    bool headers_too_large = false;  // the headers went over the server's limit
};

struct HttpResponse {
    int status = 200;                               // HTTP status code
    std::string content_type = "application/json";  // Content-Type of a non-empty body
    std::string body;                               // the body (empty for 204)
};

}  // namespace talver::services
