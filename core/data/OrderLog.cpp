/*
 * Keeps a numbered log of orders in one SQLite table. Append gives a new row the next number, and
 * Read returns the rows in that order without judging them: an unknown side becomes Side::None and
 * a NULL in the dice column an empty string. Fault walks the same rows under strict rules and
 * stops at the first broken one, so a log from elsewhere has to pass it before the result of Read
 * means anything.
 */
#include "core/data/OrderLog.h"

#include <sqlite3.h>

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace {

constexpr const char* kCreate =
    "CREATE TABLE OrderLog (seq INTEGER PRIMARY KEY NOT NULL, side TEXT (10) NOT NULL, "
    "turn INTEGER NOT NULL, phase INTEGER NOT NULL, op TEXT (40) NOT NULL, "
    "message BLOB NOT NULL, dice TEXT DEFAULT NULL)";

}  // namespace

void OrderLog::Create(DbConnection& con) {
    con.Execute("DROP TABLE IF EXISTS OrderLog");
    con.Execute(kCreate);
}

// The number comes from the table inside the INSERT itself and e.seq is ignored: an empty log
// gives IFNULL(NULL, 0) + 1 = 1, a log ending at 7 gives 8.
void OrderLog::Append(DbConnection& con, const Entry& e) {
    // An empty message binds as NULL; it is stored as the empty blob it is.
    con.Execute(
        "INSERT INTO OrderLog (seq, side, turn, phase, op, message, dice) VALUES "
        "((SELECT IFNULL(MAX(seq), 0) + 1 FROM OrderLog), ?1, ?2, ?3, ?4, IFNULL(?5, x''), ?6)",
        {std::string(Name(e.side)), e.turn, e.phase, e.op, DbValue::FromBlob(e.message),
         e.dice.empty() ? DbValue() : DbValue(e.dice)});
}

std::vector<OrderLog::Entry> OrderLog::Read(DbConnection& con) {
    std::vector<Entry> entries;
    DbQuery q =
        con.Query("SELECT seq, side, turn, phase, op, message, dice FROM OrderLog ORDER BY seq");
    while (q.Next()) {
        Entry e;
        e.seq = static_cast<int>(q.Int(0));
        e.side = TryParse<Side>(q.Text(1)).value_or(Side::None);
        e.turn = static_cast<int>(q.Int(2));
        e.phase = static_cast<int>(q.Int(3));
        e.op = q.Text(4);
        const DbValue message = q.Value(5);
        if (const auto* bytes = std::get_if<DbValue::Blob>(&message.Get())) e.message = *bytes;
        if (!q.IsNull(6)) e.dice = q.Text(6);
        entries.push_back(std::move(e));
    }
    return entries;
}

// side and seq keep their defaults here; Append works out the number when the row is stored.
OrderLog::Entry OrderLog::EndEntry(const Entry& last, bool isShortGame) {
    Entry end;
    end.turn = last.turn;
    end.phase = last.phase;
    end.op = END;
    end.message = {static_cast<uint8_t>(isShortGame ? 1 : 0)};
    return end;
}

int OrderLog::Count(DbConnection& con) {
    return con.ReadInt("SELECT COUNT(*) FROM OrderLog");
}

std::vector<uint8_t> OrderLog::FileImage(DbConnection& con) {
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a copy in its own memory, which has to be released with
    // sqlite3_free.
    unsigned char* image = sqlite3_serialize(con.Handle().getHandle(), "main", &size, 0);
    if (image == nullptr) throw DataError("Не удалось прочитать файл партии целиком");
    std::vector<uint8_t> bytes(image, image + size);
    sqlite3_free(image);
    return bytes;
}

std::optional<std::string> OrderLog::Fault(DbConnection& con) {
    DbQuery q = con.Query(
        "SELECT seq, typeof(seq), side, typeof(turn), turn, typeof(phase), phase, op, "
        "typeof(message), length(message), typeof(dice), dice FROM OrderLog ORDER BY seq");
    int expected = 1;
    while (q.Next()) {
        const std::string at = "запись журнала приказов " + std::to_string(expected);
        // SQLite columns do not enforce their declared types, hence the typeof tests before the
        // numbers are read. The numbering must have no gaps: rows 1, 2, 4 fail at the third, where
        // 3 is expected.
        if (q.Text(1) != "integer" || q.Int(0) != expected) return at + ": неверный номер";
        const auto side = TryParse<Side>(q.Text(2));
        if (!side) return at + ": неизвестная сторона";
        if (q.Text(3) != "integer" || q.Int(4) < 1 || q.Int(4) > 10) return at + ": неверный ход";
        if (q.Text(5) != "integer" || q.Int(6) < 0 || q.Int(6) > 3) return at + ": неверная фаза";
        const std::string op = q.Text(7);
        if (op.empty() || op.size() > 40) return at + ": неверное имя приказа";
        const auto limit = op == UPGRADE ? MAX_BASE_BYTES : MAX_MESSAGE_BYTES;
        if (q.Text(8) != "blob" || q.Int(9) > static_cast<int64_t>(limit))
            return at + ": неверное сообщение";
        // Six digits and five commas, as in "6,1,3,2,5,4", make the 11 bytes allowed.
        if (q.Text(10) != "null" && (q.Text(10) != "text" || q.Text(11).size() > 11))
            return at + ": неверные кости";
        ++expected;
    }
    return std::nullopt;
}

}  // namespace talver
