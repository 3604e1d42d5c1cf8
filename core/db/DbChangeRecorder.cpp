// Collects the earlier state of rows that change on a connection and packs it into bytes from
// which Undo restores them. SQLite calls OnChange before it writes a row; the change goes to the
// newest recorder and along outer_ to the older ones, and Record keeps one Row per row touched,
// found through where_. Changes serializes these with Writer; Undo parses them with Reader, turns
// each into one SQL statement and runs the statements backwards. The macro has to stand before
// sqlite3.h, which declares the pre-update functions only when it is defined.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "core/db/DbChangeRecorder.h"

#include <sqlite3.h>

#include <cstring>
#include <string_view>

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"
#include "core/db/DbQuery.h"
#include "core/db/DbTransaction.h"

namespace talver {

namespace {

// The form of Changes(): this tag, the count of rows, then each row as its table's name, its
// flags (kExisted, kExists), its rowid now and its values before, each a type byte and the value.
constexpr uint8_t kTag[] = {'T', 'C', 'R', 1};
// kExisted has to stay 1, because Undo compares the masked bit directly with a bool.
constexpr uint8_t kExisted = 1, kExists = 2;
// These numbers are written into the bytes, from Null as 0 to Bytes as 4, so reordering them
// changes the format.
enum ValueType : uint8_t { Null, Integer, Real, Text, Bytes };

// Numbers are written in the machine's own byte order and Reader copies them back the same way, so
// both ends need the same order.
class Writer {
  public:
    void Raw(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), bytes, bytes + size);
    }
    void U8(uint8_t v) { out_.push_back(v); }
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void I64(int64_t v) { Raw(&v, sizeof v); }
    void Chunk(const void* data, size_t size) {
        U32(static_cast<uint32_t>(size));
        Raw(data, size);
    }
    void Value(const DbValue& value) {
        std::visit(
            [this](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                    U8(Null);
                } else if constexpr (std::is_same_v<V, int64_t>) {
                    U8(Integer);
                    I64(v);
                } else if constexpr (std::is_same_v<V, double>) {
                    U8(Real);
                    Raw(&v, sizeof v);
                } else if constexpr (std::is_same_v<V, std::string>) {
                    U8(Text);
                    Chunk(v.data(), v.size());
                } else {
                    U8(Bytes);
                    Chunk(v.data(), v.size());
                }
            },
            value.Get());
    }
    std::vector<uint8_t> Take() { return std::move(out_); }

  private:
    std::vector<uint8_t> out_;
};

class Reader {
  public:
    explicit Reader(const std::vector<uint8_t>& in) : in_(in) {}
    const uint8_t* Raw(size_t size) {
        // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + size could. With
        // 10 bytes and at_ at 8, a request for 4 exceeds the 2 left and throws.
        if (size > in_.size() - at_) Bad();
        const uint8_t* p = in_.data() + at_;
        at_ += size;
        return p;
    }
    uint8_t U8() { return *Raw(1); }
    uint32_t U32() { return Get<uint32_t>(); }
    int64_t I64() { return Get<int64_t>(); }
    std::string_view Chunk() {
        const uint32_t size = U32();
        return {reinterpret_cast<const char*>(Raw(size)), size};
    }
    DbValue Value() {
        switch (U8()) {
            case Null:
                return DbValue();
            case Integer:
                return DbValue(I64());
            case Real:
                return DbValue(Get<double>());
            case Text:
                return DbValue(Chunk());
            case Bytes: {
                const std::string_view b = Chunk();
                return DbValue::FromBlob(DbValue::Blob(b.begin(), b.end()));
            }
            default:
                Bad();
        }
    }
    bool AtEnd() const { return at_ == in_.size(); }
    [[noreturn]] static void Bad() { throw DataError("Неверная запись изменений БД"); }

  private:
    template <class T>
    T Get() {
        T v;
        // A value may start at any offset, so it is copied out rather than read through a cast
        // pointer that could be misaligned.
        std::memcpy(&v, Raw(sizeof v), sizeof v);
        return v;
    }
    const std::vector<uint8_t>& in_;
    size_t at_ = 0;
};

// Values from sqlite3_preupdate_old live only while the hook runs, so they are copied into a
// DbValue here.
DbValue OldValue(sqlite3* db, int column) {
    sqlite3_value* v = nullptr;
    if (sqlite3_preupdate_old(db, column, &v) != SQLITE_OK || v == nullptr) return DbValue();
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return DbValue(static_cast<int64_t>(sqlite3_value_int64(v)));
        case SQLITE_FLOAT:
            return DbValue(sqlite3_value_double(v));
        case SQLITE_TEXT:
            return DbValue(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                            static_cast<size_t>(sqlite3_value_bytes(v))));
        case SQLITE_BLOB: {
            const auto* b = static_cast<const uint8_t*>(sqlite3_value_blob(v));
            return DbValue::FromBlob(DbValue::Blob(b, b + sqlite3_value_bytes(v)));
        }
        default:
            return DbValue();
    }
}

// Names cannot be bound as parameters, so they go into the SQL text quoted, with inner quotes
// doubled: a"b becomes "a""b".
std::string Quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The quoted names of the table's columns, in table order; DataError when it has not `count`.
std::vector<std::string> ColumnsOf(DbConnection& con, const std::string& table, size_t count) {
    DbQuery query(con, "SELECT * FROM " + Quoted(table) + " LIMIT 0");
    if (static_cast<size_t>(query.ColumnCount()) != count) Reader::Bad();
    std::vector<std::string> names;
    for (int i = 0; i < query.ColumnCount(); ++i) names.push_back(Quoted(query.ColumnName(i)));
    return names;
}

// The statement that puts one row back; its parameters are the values before, then the rowid.
std::string UndoStatement(DbConnection& con, const std::string& table, uint8_t flags,
                          size_t count) {
    const std::string name = Quoted(table);
    if (!(flags & kExisted)) return "DELETE FROM " + name + " WHERE rowid = ?1";
    const std::vector<std::string> columns = ColumnsOf(con, table, count);
    std::string sql;
    // The row is still there and gets all its columns back: two columns give UPDATE "T" SET "a" =
    // ?1, "b" = ?2 WHERE rowid = ?3.
    if (flags & kExists) {
        sql = "UPDATE " + name + " SET ";
        for (size_t i = 0; i < count; ++i) {
            sql += (i ? ", " : "") + columns[i] + " = ?" + std::to_string(i + 1);
        }
        return sql + " WHERE rowid = ?" + std::to_string(count + 1);
    }
    // The row was removed, so it is inserted from its values; OR REPLACE lets it displace a row
    // that has since taken its key.
    sql = "INSERT OR REPLACE INTO " + name + " (";
    std::string values;
    for (size_t i = 0; i < count; ++i) {
        sql += (i ? ", " : "") + columns[i];
        values += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    return sql + ") VALUES (" + values + ")";
}

}  // namespace

DbChangeRecorder::DbChangeRecorder(DbConnection& con) : db_(con.Handle().getHandle()) {
    // A connection has one pre-update hook, and setting it returns the context pointer of the
    // previous one. That pointer is cast to a recorder, so other code must not install such a hook
    // with a different context.
    outer_ = static_cast<DbChangeRecorder*>(sqlite3_preupdate_hook(db_, &OnChange, this));
}

DbChangeRecorder::~DbChangeRecorder() {
    // Hands the hook back to the outer recorder or removes it. If the outer one ended first, this
    // would give SQLite a pointer to a destroyed object.
    sqlite3_preupdate_hook(db_, outer_ ? &OnChange : nullptr, outer_);
}

void DbChangeRecorder::OnChange(void* self, sqlite3* db, int op, const char* dbName,
                                const char* table, sqlite3_int64 oldRowid, sqlite3_int64 newRowid) {
    if (std::strcmp(dbName, "main") != 0 || std::strncmp(table, "sqlite_", 7) == 0) return;
    for (auto* r = static_cast<DbChangeRecorder*>(self); r != nullptr; r = r->outer_) {
        r->Record(db, op, table, oldRowid, newRowid);
    }
}

DbChangeRecorder::Row* DbChangeRecorder::Find(const std::string& table, int64_t rowid) {
    const auto t = where_.find(table);
    if (t == where_.end()) return nullptr;
    const auto r = t->second.find(rowid);
    return r == t->second.end() ? nullptr : &rows_[r->second];
}

void DbChangeRecorder::Record(sqlite3* db, int op, const char* table, int64_t oldRowid,
                              int64_t newRowid) {
    const std::string name(table);
    const int64_t key = op == SQLITE_INSERT ? newRowid : oldRowid;
    Row* row = Find(name, key);
    // Only the first change of a row stores values. Deleting row 5 and inserting 5 again finds the
    // same Row, so existed and exists are both true and Undo updates it to the values from before
    // the deletion.
    if (row == nullptr) {
        Row first{name, key, op != SQLITE_INSERT, true, {}};
        if (first.existed) {
            const int count = sqlite3_preupdate_count(db);
            first.before.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) first.before.push_back(OldValue(db, i));
        }
        // The index is taken before push_back, while rows_.size() is still the place the new Row
        // will get.
        where_[name][key] = rows_.size();
        rows_.push_back(std::move(first));
        row = &rows_.back();
    }
    row->exists = op != SQLITE_DELETE;
    // Undo looks for a row where it is now, so a moved row is filed under its new rowid: after 3
    // becomes 7, a later change of 7 finds the Row with the values from 3.
    if (op == SQLITE_UPDATE && newRowid != oldRowid) {
        auto& rowids = where_[name];
        rowids[newRowid] = rowids[oldRowid];
        rowids.erase(oldRowid);
        row->rowid = newRowid;
    }
}

std::vector<uint8_t> DbChangeRecorder::Changes() {
    Writer out;
    out.Raw(kTag, sizeof kTag);
    uint32_t count = 0;
    // The count precedes the rows, so it is worked out first. Its test has to match the skip
    // below, or Undo would expect the wrong number of rows.
    for (const Row& row : rows_) count += row.existed || row.exists;
    out.U32(count);
    for (const Row& row : rows_) {
        if (!row.existed && !row.exists) continue;  // made and removed again
        out.Chunk(row.table.data(), row.table.size());
        out.U8(static_cast<uint8_t>((row.existed ? kExisted : 0) | (row.exists ? kExists : 0)));
        out.I64(row.rowid);
        out.U32(static_cast<uint32_t>(row.before.size()));
        for (const DbValue& value : row.before) out.Value(value);
    }
    return out.Take();
}

void DbChangeRecorder::Undo(DbConnection& con, const std::vector<uint8_t>& changes) {
    // An empty vector means nothing to undo. Changes() without rows still gives 8 bytes, the tag
    // and a zero count, and these pass through the checks below.
    if (changes.empty()) return;
    struct Step {
        std::string sql;
        DbParams params;
    };
    // All steps are parsed and their statements built before the transaction opens, so malformed
    // bytes throw before anything is written.
    std::vector<Step> steps;
    Reader in(changes);
    if (std::memcmp(in.Raw(sizeof kTag), kTag, sizeof kTag) != 0) Reader::Bad();
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count; ++i) {
        const std::string table(in.Chunk());
        const uint8_t flags = in.U8();
        const int64_t rowid = in.I64();
        const uint32_t columns = in.U32();
        if ((flags & ~(kExisted | kExists)) != 0 || (flags & kExisted) != (columns != 0)) {
            Reader::Bad();
        }
        Step step{UndoStatement(con, table, flags, columns), {}};
        for (uint32_t c = 0; c < columns; ++c) step.params.push_back(in.Value());
        // DELETE and UPDATE end with the rowid; the INSERT for a removed row takes only the column
        // values.
        if (flags & kExists) step.params.emplace_back(rowid);
        steps.push_back(std::move(step));
    }
    if (!in.AtEnd()) Reader::Bad();
    DbTransaction transaction(con);
    // The last change first, so that each row finds the others as they were after it.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) con.Execute(it->sql, it->params);
    transaction.Commit();
}

}  // namespace talver
