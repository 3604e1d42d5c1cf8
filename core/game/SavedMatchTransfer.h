#pragma once
// The transfer of a saved match from the host to the client: the host splits its file into the
// two parts the two transfer messages carry and opens the match it sent; the client writes the
// parts beside its own file and takes the received file as its match only once it has arrived
// whole and passes the checks of a received game file, so a broken transfer leaves the old file
// untouched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talver {

class Game;

class SavedMatchTransfer {
  public:
    // Bytes of a saved file carried by the first transfer message.
    static constexpr size_t FIRST_PART = 60000;

    struct Parts {
        std::vector<uint8_t> first, rest;
    };

    explicit SavedMatchTransfer(Game& game) : game_(game) {}

    // The file name + ".db" of the data folder in its two parts; nullopt (logged, Refuse) when
    // it cannot be read or is not a game file the client would take.
    std::optional<Parts> Split(const std::string& name);
    // Host: opens the match it has just sent.
    void OpenSent(const std::string& name);
    // Client: the first part of a file.
    void ReceiveFirst(const std::vector<uint8_t>& bytes);
    // Client: the rest of the file; the whole file is checked and opened as the match, or
    // refused (Refuse) with RulesError (the player waiting in the lobby is told).
    void ReceiveSecond(const std::string& name, const std::vector<uint8_t>& bytes);

    // A saved match that cannot be started on this device: the host's file before it is sent,
    // the file the client received, or its opening. The reason is kept and, when no match is
    // shown, the networking layer is shut down, so the other device neither waits for this
    // one nor plays on alone.
    void Refuse(const std::string& reason);
    // The reason of the last refused saved match; nullopt when none was refused.
    const std::optional<std::string>& Refused() const { return refused_; }

  private:
    // Writes (or appends) a part of the received file; when that fails the partial file is
    // deleted and DataError raised, SQLITE_FULL when the folder has no room left.
    void WritePart(const std::vector<uint8_t>& bytes, bool append);

    Game& game_;
    std::optional<std::string> refused_;
};

}  // namespace talver
