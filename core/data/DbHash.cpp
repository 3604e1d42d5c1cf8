/*
 * Computes a SHA-256 fingerprint of a database's content, so that two databases can be compared by
 * a short text. CanonicalDump lists the tables by name and writes each one as a header, its rows
 * in key order and an end mark; Of hashes that byte string and returns it in hex. Tags and length
 * prefixes keep neighbouring values apart. A change to the byte format or to the sort order
 * changes the hash, so both sides of a comparison must use the same rules.
 */
#include "core/data/DbHash.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/data/DbHashDetail.h"
#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace dbhash_detail {

// Big-endian, appended in one step.
template <class U>
void PutBigEndian(std::string& out, U v) {
    char bytes[sizeof(U)];
    for (size_t i = 0; i < sizeof(U); ++i) {
        // The highest byte goes first whatever the machine's own byte order: for the 32-bit value
        // 0x01020304 the shifts are 24, 16, 8 and 0, giving 01 02 03 04.
        bytes[i] = static_cast<char>((v >> (8 * (sizeof(U) - 1 - i))) & 0xFF);
    }
    out.append(bytes, sizeof(U));
}

void PutU32(std::string& out, std::uint32_t v) {
    PutBigEndian(out, v);
}

void PutU64(std::string& out, std::uint64_t v) {
    PutBigEndian(out, v);
}

namespace {
template <class Bytes>
void PutBytes(std::string& out, const Bytes& bytes) {
    // Without the length, the texts "ab", "c" and "a", "bc" would leave the same bytes in the
    // dump.
    PutU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
}  // namespace

// Appends one value as a type letter followed by its content. The letter keeps the integer 1, the
// real 1.0 and the text "1" distinct, and NULL distinct from an empty text.
void PutValue(std::string& out, const DbValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                out += 'N';
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                out += 'I';
                PutU64(out, static_cast<std::uint64_t>(v));
            } else if constexpr (std::is_same_v<V, double>) {
                std::uint64_t bits = 0;
                // The real number is written by its exact bits and not as decimal text, so no
                // rounding takes place; 0.0 and -0.0 count as different.
                std::memcpy(&bits, &v, sizeof bits);
                out += 'F';
                PutU64(out, bits);
            } else if constexpr (std::is_same_v<V, std::string>) {
                out += 'S';
                PutBytes(out, v);
            } else {
                out += 'B';
                PutBytes(out, v);
            }
        },
        value.Get());
}

// "name" with inner quotes doubled: a table or column name read from the file.
std::string QuoteName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::vector<Column> Columns(DbConnection& con, const std::string& table) {
    std::vector<Column> columns;
    // `pk` is 0 for an ordinary column and otherwise its place in the primary key, counted from 1.
    // SelectInKeyOrder depends on that numbering.
    DbQuery q = con.Query("SELECT name, pk, type FROM pragma_table_info(?1) ORDER BY cid", {table});
    while (q.Next()) columns.push_back({q.Text(0), static_cast<int>(q.Int(1)), q.Text(2)});
    return columns;
}

// SELECT every column in declaration order, ordered by the primary key and then by every column.
std::string SelectInKeyOrder(const std::string& table, const std::vector<Column>& columns) {
    // For columns a (pk 2), b (pk 1) and c (pk 0) the order is b, a, then a, b, c. The tail gives
    // a table without a primary key an order too. `columns` must not be empty, because substr(2)
    // would throw on an empty `rest`.
    std::string select;
    std::vector<std::string> keys(columns.size());
    std::string rest;
    for (const Column& c : columns) {
        // Overrides a collation declared on the column, such as NOCASE, under which different
        // texts could compare as equal and leave their order open.
        const std::string term = QuoteName(c.name) + " COLLATE BINARY";
        select += (select.empty() ? "" : ", ") + QuoteName(c.name);
        if (c.pk > 0 && static_cast<std::size_t>(c.pk) <= keys.size()) keys[c.pk - 1] = term;
        rest += ", " + term;
    }
    std::string order;
    for (const std::string& k : keys) {
        if (!k.empty()) order += (order.empty() ? "" : ", ") + k;
    }
    order += order.empty() ? rest.substr(2) : rest;
    return "SELECT " + select + " FROM " + QuoteName(table) + " ORDER BY " + order;
}

std::string ToHex(const unsigned char* bytes, unsigned int length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 0xF];
    }
    return hex;
}

// Puts the table's name, the number of columns and their names ahead of the rows. Declared types
// and key places are not written, so they do not affect the hash by themselves.
std::string TableHeader(const std::string& table, const std::vector<Column>& columns) {
    std::string out = "T";
    PutBytes(out, table);
    PutU32(out, static_cast<std::uint32_t>(columns.size()));
    for (const Column& c : columns) PutBytes(out, c.name);
    return out;
}

namespace {
void DumpTable(DbConnection& con, const std::string& table, std::string& out) {
    const std::vector<Column> columns = Columns(con, table);
    out += TableHeader(table, columns);
    if (!columns.empty()) {
        DbQuery rows = con.Query(SelectInKeyOrder(table, columns));
        while (rows.Next()) {
            // Each row starts with its own mark and the table closes with 'E', so the rows can be
            // written as they are read, without counting them first.
            out += 'R';
            for (int i = 0; i < rows.ColumnCount(); ++i) PutValue(out, rows.Value(i));
        }
    }
    out += 'E';
}
}  // namespace

}  // namespace dbhash_detail

using namespace dbhash_detail;

std::string DbHash::CanonicalDump(DbConnection& con) {
    std::vector<std::string> tables;
    // The order by name makes the dump independent of the order in which tables were created.
    // SQLite's internal tables and OrderLog are left out, so two databases that differ only there
    // get the same hash.
    DbQuery names = con.Query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) != 'sqlite_' "
        "AND name != 'OrderLog' ORDER BY name COLLATE BINARY");
    while (names.Next()) tables.push_back(names.Text(0));
    std::string out;
    for (const std::string& table : tables) DumpTable(con, table, out);
    return out;
}

std::string DbHash::Of(DbConnection& con) {
    const std::string dump = CanonicalDump(con);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest is 32 bytes long, which gives 64 hex characters. A failed call throws, so a
    // caller never receives a hash made from an unfilled buffer.
    if (EVP_Digest(dump.data(), dump.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw DataError("Не удалось вычислить SHA-256 содержимого БД");
    }
    return ToHex(digest, length);
}

}  // namespace talver
