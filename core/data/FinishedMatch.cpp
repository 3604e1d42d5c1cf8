/*
 * Turns a match file into one entry of the saved-games list, or nullopt when there is none to
 * show. Read works on the copy that GameFileCheck opens and goes on only if the newest order-log
 * row is the end's. Side, opponent and totals then come from the Game and Hexes tables.
 */
#include "core/data/FinishedMatch.h"

#include <exception>

#include "core/data/GameFileCheck.h"
#include "core/data/OrderLog.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace {

// A missing key or text that is no number counts as 0. A failed read happens outside the try and
// reaches Read's handler.
int IntParam(DbConnection& con, const char* key) {
    const auto text = con.ReadText("SELECT value FROM Game WHERE key = ?1", {std::string(key)});
    try {
        return text ? std::stoi(*text) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

std::optional<FinishedMatch> FinishedMatch::Read(const std::string& path) {
    try {
        const auto con = GameFileCheck::OpenForReading(path);
        const bool hasLog =
            con->ReadInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                         {std::string(OrderLog::TABLE)}) == 1;
        if (!hasLog) return std::nullopt;
        DbQuery last = con->Query("SELECT op, message FROM OrderLog ORDER BY seq DESC LIMIT 1");
        if (!last.Next() || last.Text(0) != OrderLog::END) return std::nullopt;
        const DbValue message = last.Value(1);
        // get_if gives null for a message that is not a blob, and the match then counts as a full
        // one.
        const auto* bytes = std::get_if<DbValue::Blob>(&message.Get());
        FinishedMatch m;
        m.isShortGame = bytes && !bytes->empty() && (*bytes)[0] == 1;
        const std::string stem =
            con->ReadText("SELECT value FROM Game WHERE key = 'DBHost'").value_or("");
        m.isRKKA = !stem.empty() && stem.back() == '0';  // the host's file: the host's side
        m.opponent = con->ReadText("SELECT value FROM Game WHERE key = 'ClientName'").value_or("");
        DbQuery hexes = con->Query(
            "SELECT SUM(IIF(owner = 'RKKA', honor, 0)), SUM(IIF(owner = 'Germany', honor, 0)) "
            "FROM Hexes");
        // An aggregate without GROUP BY yields one row even for an empty table.
        hexes.Next();
        const int hexRKKA = static_cast<int>(hexes.Int(0));
        const int hexGermany = static_cast<int>(hexes.Int(1));
        // As the final dialog counts them: the short game leaves the Wehrmacht its hexes only.
        m.totalRKKA = IntParam(*con, "ScoreRKKA") + hexRKKA;
        // With a score of 30 and hexes worth 12, Germany gets 42 in a full match and 12 in the
        // short game.
        m.totalGermany = m.isShortGame ? hexGermany : IntParam(*con, "ScoreGermany") + hexGermany;
        return m;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace talver
