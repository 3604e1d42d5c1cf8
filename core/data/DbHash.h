#pragma once

#include <string>

namespace talver {

class DbConnection;

// A fingerprint of a game database's contents, equal on two devices exactly when their tables
// hold the same rows: every table (SQLite's own and the order log excepted: the log is this
// device's history of the match, in the order the orders reached it, and two devices may take
// two orders given at once in either order) in name order, its column names in
// declaration order, its rows in primary-key order (then by every column, byte-wise), each value
// with its storage class. The file's layout, page size and page order do not enter. Reads only.
class DbHash {
  public:
    // SHA-256 of CanonicalDump(con), 64 lower-case hex digits. DataError on a failed read.
    static std::string Of(DbConnection& con);

    // The bytes hashed. Per table: 'T', name; column count, names; per row 'R' and its values;
    // 'E'. A value is 'N' (NULL), 'I' + 8-byte big-endian integer, 'F' + 8-byte big-endian IEEE
    // double, 'S' + text, or 'B' + bytes; every name, text and byte string is preceded by its
    // length as 4 bytes big-endian and counts are 4 bytes big-endian.
    static std::string CanonicalDump(DbConnection& con);
};

}  // namespace talver
