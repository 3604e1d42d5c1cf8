#pragma once
// The log of a match's orders, kept in the match file: every order settled on both devices,
// appended in the transaction of the order itself, with who gave it, the turn and the phase it
// was given in, its message as it travels (its parameters) and, for a battle, the dice drawn.
// A match rebuilt from the scenario by giving the logged orders again arrives at the same file.
// A file of an older layout gets an empty log when it is upgraded: its log, and so its replay,
// starts at the upgrade, whose row holds the whole file as it stood then.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/ComonTypes.h"

namespace talver {

class DbConnection;

class OrderLog {
  public:
    static constexpr const char* TABLE = "OrderLog";
    // The name of the row that opens the log of an upgraded file.
    static constexpr const char* UPGRADE = "Upgrade";
    // The name of the row that follows the order that ended the match; its message is one
    // byte, 1 when the match ended after turn 5 (a short game), 0 after the last turn.
    static constexpr const char* END = "End";
    // The largest message a row may hold (a file's base image is larger: see MAX_BASE_BYTES).
    static constexpr std::size_t MAX_MESSAGE_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_BASE_BYTES = 16 * 1024 * 1024;

    struct Entry {
        int seq = 0;             // 1, 2, ... in the order the orders were settled
        Side side = Side::None;  // whose player gave it
        int turn = 0;            // the turn and the phase it was given in
        int phase = 0;
        std::string op;                // the order's name ("MoveToken", ...) or UPGRADE
        std::vector<uint8_t> message;  // the order's message; for UPGRADE the file before it
        std::string dice;              // a battle's six dice, "6,1,3,2,5,4"; empty otherwise
    };

    // The end's row after the order `last` that ended the match.
    static Entry EndEntry(const Entry& last, bool isShortGame);
    // Creates the empty log, replacing any log the file holds.
    static void Create(DbConnection& con);
    // Appends an entry after the last (its seq is the next one).
    static void Append(DbConnection& con, const Entry& entry);
    // Every entry in seq order.
    static std::vector<Entry> Read(DbConnection& con);
    // The number of entries.
    static int Count(DbConnection& con);
    // The whole file on `con` as it stands, as its bytes.
    static std::vector<uint8_t> FileImage(DbConnection& con);
    // What is wrong with the rows of a log read from a file of unknown origin; nullopt when
    // nothing is.
    static std::optional<std::string> Fault(DbConnection& con);
};

}  // namespace talver
