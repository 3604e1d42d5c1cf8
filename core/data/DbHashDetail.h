#pragma once
// The pieces of the canonical dump that DbHash and ContentHasher share, so both write the
// same bytes for the same contents.

#include <cstdint>
#include <string>
#include <vector>

#include "core/db/DbValue.h"

namespace talver {

class DbConnection;

namespace dbhash_detail {

struct Column {
    std::string name;
    int pk;            // position in the primary key from 1; 0 when not part of it
    std::string type;  // the declared type, as written
};

void PutU32(std::string& out, std::uint32_t v);
void PutU64(std::string& out, std::uint64_t v);
void PutValue(std::string& out, const DbValue& value);
std::vector<Column> Columns(DbConnection& con, const std::string& table);
// SELECT every column in declaration order, ordered by the primary key and then every column.
std::string SelectInKeyOrder(const std::string& table, const std::vector<Column>& columns);
// "name" with inner quotes doubled: a table or column name read from the file.
std::string QuoteName(const std::string& name);
// Lower-case hex digits of the bytes.
std::string ToHex(const unsigned char* bytes, unsigned int length);
// 'T', the table name, the column count and names, as the dump of a table begins.
std::string TableHeader(const std::string& table, const std::vector<Column>& columns);

}  // namespace dbhash_detail
}  // namespace talver
