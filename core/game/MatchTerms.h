#pragma once
// The terms a match is started on, which both devices must share for their files to agree:
// new or continued, the match date (it names the file), the host's name and the host's side.
// The host tells them to the client when it connects.

#include <string>

namespace talver {

struct MatchTerms {
    bool isContinue = false;
    std::string date;      // "dd.MM.yyyy HH:mm:ss"
    std::string hostName;  // a new match's host name; empty for a continued match
    bool isRKKA_PlayerOnHost = true;

    bool operator==(const MatchTerms&) const = default;
};

}  // namespace talver
