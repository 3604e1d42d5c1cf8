#include "core/data/ContentHasher.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "core/data/DbHashDetail.h"
#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

using namespace dbhash_detail;

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Fetched once: an init with EVP_sha256() looks the algorithm up again every time.
const EVP_MD* Sha256() {
    static const EVP_MD* md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return md;
}

MdCtx NewCtx() {
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), Sha256(), nullptr) != 1) {
        throw DataError("Не удалось начать SHA-256");
    }
    return ctx;
}

void PutRawBytes(std::string& out, const void* data, int size) {
    PutU32(out, static_cast<std::uint32_t>(size));
    out.append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Appends the values of the current row of `stmt` from column `first` on, as the canonical
// dump writes them.
void AppendRow(sqlite3_stmt* stmt, int first, std::string& out) {
    out += 'R';
    const int count = sqlite3_column_count(stmt);
    for (int i = first; i < count; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                out += 'I';
                PutU64(out, static_cast<std::uint64_t>(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(stmt, i);
                std::uint64_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                out += 'F';
                PutU64(out, bits);
                break;
            }
            case SQLITE_TEXT:
                out += 'S';
                PutRawBytes(out, sqlite3_column_text(stmt, i), sqlite3_column_bytes(stmt, i));
                break;
            case SQLITE_BLOB:
                out += 'B';
                PutRawBytes(out, sqlite3_column_blob(stmt, i), sqlite3_column_bytes(stmt, i));
                break;
            default:
                out += 'N';
        }
    }
}

// A 128-bit value of a row or a table; values add up lane by lane mod 2^64, so the sum of a set
// of rows follows a change of one row by taking its old value off and adding its new one. The
// value only has to tell two devices' contents apart, never to stand against a forger, so it is
// MurmurHash3's x64 128-bit hash rather than SHA-256 (which the full Hash() stays).
struct Lanes {
    std::uint64_t a = 0, b = 0;
    void Add(const Lanes& o) { a += o.a, b += o.b; }
    void Take(const Lanes& o) { a -= o.a, b -= o.b; }
};

std::uint64_t Rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

std::uint64_t Mix(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    return k ^ (k >> 33);
}

// Eight bytes from `p` as a little-endian number, whatever the processor's byte order.
std::uint64_t Little64(const unsigned char* p, std::size_t n = 8) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}

Lanes Murmur3x64(const std::string& data) {
    constexpr std::uint64_t c1 = 0x87c37b91114253d5ull, c2 = 0x4cf5ad432745937full;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size(), blocks = n / 16;
    std::uint64_t h1 = 0, h2 = 0;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint64_t k1 = Little64(p + 16 * i), k2 = Little64(p + 16 * i + 8);
        h1 ^= Rotl(k1 * c1, 31) * c2;
        h1 = (Rotl(h1, 27) + h2) * 5 + 0x52dce729;
        h2 ^= Rotl(k2 * c2, 33) * c1;
        h2 = (Rotl(h2, 31) + h1) * 5 + 0x38495ab5;
    }
    const unsigned char* tail = p + 16 * blocks;
    const std::size_t rest = n % 16;
    if (rest > 8) h2 ^= Rotl(Little64(tail + 8, rest - 8) * c2, 33) * c1;
    if (rest > 0) h1 ^= Rotl(Little64(tail, rest < 8 ? rest : 8) * c1, 31) * c2;
    h1 ^= n, h2 ^= n;
    h1 += h2, h2 += h1;
    h1 = Mix(h1), h2 = Mix(h2);
    h1 += h2, h2 += h1;
    return {h1, h2};
}

Lanes ValueOf(const std::string& prefix, const std::string& bytes) {
    thread_local std::string joined;
    joined.assign(prefix).append(bytes);
    return Murmur3x64(joined);
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
    sqlite3_stmt* Get(sqlite3* db, const std::string& sql, const std::string& table) {
        if (!stmt && sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw DataError("Не удалось прочитать таблицу " + table + ": " + sqlite3_errmsg(db));
        }
        return stmt;
    }
};

// Steps `stmt` to its end, handing every row to `row`; DataError when a step fails.
template <class Row>
void Each(sqlite3* db, sqlite3_stmt* stmt, const std::string& table, Row row) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        throw DataError("Не удалось прочитать таблицу " + table + ": " + sqlite3_errmsg(db));
    }
}

}  // namespace

// One table's part of the dump. A table whose key is its rowid keeps each row's bytes and
// re-reads only the rows the update hook named; any other table is read whole.
struct ContentHasher::Table {
    std::string name;
    std::string header;    // 'T', name, columns
    std::string columns;   // the column list in declaration order
    std::string select;    // all rows in key order ("" for a table without columns)
    bool byRowid = false;  // the key is the rowid: rows are kept one by one, in rowid order
    Statement all, allByRowid, one;
    std::map<int64_t, std::string> rows;  // byRowid: each row's bytes
    std::set<int64_t> pending;            // byRowid: rows changed since they were read
    std::set<int64_t> touched;            // byRowid: rows changed since the last comparison
    bool loaded = false;                  // read at least once
    bool stale = true;                    // changed since it was read
    bool dumpStale = true;                // changed since `dump` and `after` were made
    bool changedWhole = true;             // not byRowid: changed since the last comparison
    std::string dump;  // the table's part of the canonical dump (not byRowid: always read)
    MdCtx after;       // SHA-256 state after this table and all before it
    Lanes value;       // the table's header and rows (byRowid) or its whole dump

    Lanes RowValue(int64_t rowid, const std::string& bytes) {
        std::string prefix = "r";
        PutU32(prefix, static_cast<std::uint32_t>(name.size()));
        prefix += name;
        PutU64(prefix, static_cast<std::uint64_t>(rowid));
        return ValueOf(prefix, bytes);
    }
    void SetWhole(std::string whole) {
        dump = std::move(whole);
        value = ValueOf("w", dump);
    }

    std::string ReadWhole(sqlite3* db) {
        std::string out = header;
        if (!select.empty()) {
            Each(db, all.Get(db, select, name), name,
                 [&](sqlite3_stmt* s) { AppendRow(s, 0, out); });
        }
        return out + 'E';
    }

    void ReadAllRows(sqlite3* db) {
        const std::string sql =
            "SELECT rowid, " + columns + " FROM " + QuoteName(name) + " ORDER BY rowid";
        value = ValueOf("h", header);
        Each(db, allByRowid.Get(db, sql, name), name, [&](sqlite3_stmt* s) {
            std::string bytes;
            AppendRow(s, 1, bytes);
            const int64_t rowid = sqlite3_column_int64(s, 0);
            value.Add(RowValue(rowid, bytes));
            rows[rowid] = std::move(bytes);
        });
    }

    void ReadChangedRows(sqlite3* db) {
        const std::string sql =
            "SELECT rowid, " + columns + " FROM " + QuoteName(name) + " WHERE rowid = ?1";
        sqlite3_stmt* s = one.Get(db, sql, name);
        for (int64_t rowid : pending) {
            sqlite3_bind_int64(s, 1, rowid);
            if (auto old = rows.find(rowid); old != rows.end()) {
                value.Take(RowValue(rowid, old->second));
                rows.erase(old);
            }
            Each(db, s, name, [&](sqlite3_stmt* row) {
                std::string& bytes = rows[rowid];
                AppendRow(row, 1, bytes);
                value.Add(RowValue(rowid, bytes));
            });
        }
    }

    void Read(sqlite3* db) {
        if (!stale) return;
        if (byRowid && loaded) {
            ReadChangedRows(db);
        } else if (byRowid) {
            try {
                ReadAllRows(db);
            } catch (const DataError&) {
                byRowid = false;  // a table without rowid
                rows.clear();
                SetWhole(ReadWhole(db));
            }
        } else {
            SetWhole(ReadWhole(db));
        }
        pending.clear();
        loaded = true;
        stale = false;
    }

    const std::string& Dump() {
        if (byRowid && dumpStale) {
            dump = header;
            for (const auto& [rowid, bytes] : rows) dump += bytes;
            dump += 'E';
        }
        dumpStale = false;
        return dump;
    }

    void MarkChanged(int64_t rowid) {
        stale = dumpStale = true;
        if (!byRowid) {
            changedWhole = true;
        } else if (loaded) {
            pending.insert(rowid);
            touched.insert(rowid);
        }
    }

    // Whether the rows the two tables hold are the same; with `sinceEqual`, the tables held the
    // same rows before their touched rows changed. Both are read.
    bool SameAs(Table& other, bool sinceEqual) {
        if (name != other.name || header != other.header || byRowid != other.byRowid) {
            return false;
        }
        if (!byRowid)
            return (sinceEqual && !changedWhole && !other.changedWhole) || dump == other.dump;
        if (!sinceEqual) return rows == other.rows;
        for (const std::set<int64_t>* keys : {&touched, &other.touched}) {
            for (int64_t rowid : *keys) {
                const auto mine = rows.find(rowid), theirs = other.rows.find(rowid);
                const bool hereMine = mine != rows.end(), hereTheirs = theirs != other.rows.end();
                if (hereMine != hereTheirs || (hereMine && mine->second != theirs->second)) {
                    return false;
                }
            }
        }
        return true;
    }

    void ForgetChanges() {
        touched.clear();
        changedWhole = false;
    }
};

namespace {

// SQLite makes an INTEGER PRIMARY KEY column the rowid itself.
bool KeyIsRowid(const std::vector<Column>& columns) {
    int keys = 0;
    bool integer = false;
    for (const Column& c : columns) {
        if (c.pk == 0) continue;
        ++keys;
        std::string type = c.type;
        for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        integer = type == "INTEGER";
    }
    return keys == 1 && integer;
}

}  // namespace

ContentHasher::ContentHasher(DbConnection& con) : con_(con) {
    sqlite3_update_hook(con_.Handle().getHandle(), &ContentHasher::OnUpdate, this);
}

ContentHasher::~ContentHasher() {
    sqlite3_update_hook(con_.Handle().getHandle(), nullptr, nullptr);
}

void ContentHasher::OnUpdate(void* self, int, const char*, const char* table, long long rowid) {
    static_cast<ContentHasher*>(self)->MarkDirty(table, rowid);
}

void ContentHasher::MarkDirty(const char* table, int64_t rowid) {
    last_.clear();
    if (lastDirty_ && lastDirty_->name == table) {
        lastDirty_->MarkChanged(rowid);
        return;
    }
    for (auto& t : tables_) {
        if (t->name != table) continue;
        t->MarkChanged(rowid);
        lastDirty_ = t.get();
    }
}

void ContentHasher::Load() {
    tables_.clear();
    lastDirty_ = nullptr;
    equalTo_ = nullptr;
    DbQuery names = con_.Query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) != 'sqlite_' "
        "AND name != 'OrderLog' ORDER BY name COLLATE BINARY");
    while (names.Next()) {
        auto table = std::make_unique<Table>();
        table->name = names.Text(0);
        const std::vector<Column> columns = Columns(con_, table->name);
        table->header = TableHeader(table->name, columns);
        for (const Column& c : columns) {
            table->columns += (table->columns.empty() ? "" : ", ") + QuoteName(c.name);
        }
        if (!columns.empty()) table->select = SelectInKeyOrder(table->name, columns);
        table->byRowid = KeyIsRowid(columns);
        tables_.push_back(std::move(table));
    }
}

void ContentHasher::Sync() {
    const int64_t version = con_.ReadInt("PRAGMA schema_version");
    if (version != schemaVersion_) {
        last_.clear();
        Load();
        schemaVersion_ = version;
    }
    sqlite3* db = con_.Handle().getHandle();
    for (const auto& t : tables_) t->Read(db);
}

bool ContentHasher::SameContent(ContentHasher& other) {
    Sync();
    other.Sync();
    const bool sinceEqual = equalTo_ == &other && other.equalTo_ == this;
    bool same = tables_.size() == other.tables_.size();
    for (size_t i = 0; same && i < tables_.size(); ++i) {
        same = tables_[i]->SameAs(*other.tables_[i], sinceEqual);
    }
    for (ContentHasher* h : {this, &other}) {
        for (const auto& t : h->tables_) t->ForgetChanges();
    }
    equalTo_ = same ? &other : nullptr;
    other.equalTo_ = same ? this : nullptr;
    return same;
}

std::string ContentHasher::Hash() {
    Sync();
    if (!last_.empty()) return last_;
    MdCtx ctx = NewCtx();
    bool resumed = true;  // the state so far is that after the previous table
    for (size_t i = 0; i < tables_.size(); ++i) {
        Table& t = *tables_[i];
        if (!t.dumpStale && resumed && t.after) {
            if (EVP_MD_CTX_copy_ex(ctx.get(), t.after.get()) != 1) throw DataError("SHA-256");
            continue;
        }
        resumed = false;
        const std::string& dump = t.Dump();
        if (EVP_DigestUpdate(ctx.get(), dump.data(), dump.size()) != 1) throw DataError("SHA-256");
        if (!t.after) t.after = NewCtx();
        if (EVP_MD_CTX_copy_ex(t.after.get(), ctx.get()) != 1) throw DataError("SHA-256");
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw DataError("SHA-256");
    last_ = ToHex(digest, length);
    return last_;
}

std::string ContentHasher::Digest() {
    Sync();
    Lanes sum;
    for (const auto& t : tables_) sum.Add(t->value);
    unsigned char bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(sum.a >> (56 - 8 * i));
        bytes[8 + i] = static_cast<unsigned char>(sum.b >> (56 - 8 * i));
    }
    return ToHex(bytes, sizeof bytes);
}

}  // namespace talver
