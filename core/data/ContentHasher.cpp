#include "core/data/ContentHasher.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstring>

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

MdCtx NewCtx() {
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw DataError("Не удалось начать SHA-256");
    }
    return ctx;
}

void PutRawBytes(std::string& out, const void* data, int size) {
    PutU32(out, static_cast<std::uint32_t>(size));
    out.append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

struct ContentHasher::Table {
    std::string name;
    std::string header;  // 'T', name, columns
    std::string select;  // all rows in key order
    sqlite3_stmt* stmt = nullptr;
    std::string dump;   // the table's part of the canonical dump
    bool dirty = true;  // changed since `dump` was read
    MdCtx after;        // SHA-256 state after this table (and all before it)

    ~Table() { sqlite3_finalize(stmt); }

    void Read(sqlite3* db) {
        if (!stmt && sqlite3_prepare_v2(db, select.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw DataError("Не удалось прочитать таблицу " + name + ": " + sqlite3_errmsg(db));
        }
        dump = header;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            dump += 'R';
            const int count = sqlite3_column_count(stmt);
            for (int i = 0; i < count; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                    case SQLITE_INTEGER:
                        dump += 'I';
                        PutU64(dump, static_cast<std::uint64_t>(sqlite3_column_int64(stmt, i)));
                        break;
                    case SQLITE_FLOAT: {
                        const double v = sqlite3_column_double(stmt, i);
                        std::uint64_t bits = 0;
                        std::memcpy(&bits, &v, sizeof bits);
                        dump += 'F';
                        PutU64(dump, bits);
                        break;
                    }
                    case SQLITE_TEXT: {
                        const unsigned char* text = sqlite3_column_text(stmt, i);
                        dump += 'S';
                        PutRawBytes(dump, text, sqlite3_column_bytes(stmt, i));
                        break;
                    }
                    case SQLITE_BLOB: {
                        const void* blob = sqlite3_column_blob(stmt, i);
                        dump += 'B';
                        PutRawBytes(dump, blob, sqlite3_column_bytes(stmt, i));
                        break;
                    }
                    default:
                        dump += 'N';
                }
            }
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            throw DataError("Не удалось прочитать таблицу " + name + ": " + sqlite3_errmsg(db));
        }
        dump += 'E';
        dirty = false;
    }
};

ContentHasher::ContentHasher(DbConnection& con) : con_(con) {
    sqlite3_update_hook(con_.Handle().getHandle(), &ContentHasher::OnUpdate, this);
}

ContentHasher::~ContentHasher() {
    sqlite3_update_hook(con_.Handle().getHandle(), nullptr, nullptr);
}

void ContentHasher::OnUpdate(void* self, int, const char*, const char* table, long long) {
    static_cast<ContentHasher*>(self)->MarkDirty(table);
}

void ContentHasher::MarkDirty(const char* table) {
    for (auto& t : tables_) {
        if (t->name == table) t->dirty = true;
    }
}

void ContentHasher::Load() {
    tables_.clear();
    DbQuery names = con_.Query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) != 'sqlite_' "
        "ORDER BY name COLLATE BINARY");
    while (names.Next()) {
        auto table = std::make_unique<Table>();
        table->name = names.Text(0);
        const std::vector<Column> columns = Columns(con_, table->name);
        table->header = TableHeader(table->name, columns);
        if (!columns.empty()) table->select = SelectInKeyOrder(table->name, columns);
        tables_.push_back(std::move(table));
    }
}

std::string ContentHasher::Hash() {
    const int64_t version = con_.ReadInt("PRAGMA schema_version");
    if (version != schemaVersion_) {
        Load();
        schemaVersion_ = version;
    }
    sqlite3* db = con_.Handle().getHandle();
    MdCtx ctx = NewCtx();
    bool resumed = true;  // the state so far is that after the previous table
    for (size_t i = 0; i < tables_.size(); ++i) {
        Table& t = *tables_[i];
        if (!t.dirty && resumed && t.after) {
            if (EVP_MD_CTX_copy_ex(ctx.get(), t.after.get()) != 1) throw DataError("SHA-256");
            continue;
        }
        resumed = false;
        if (t.dirty) {
            if (t.select.empty()) {
                t.dump = t.header + "E";
                t.dirty = false;
            } else {
                t.Read(db);
            }
        }
        if (EVP_DigestUpdate(ctx.get(), t.dump.data(), t.dump.size()) != 1)
            throw DataError("SHA-256");
        if (!t.after) t.after = NewCtx();
        if (EVP_MD_CTX_copy_ex(t.after.get(), ctx.get()) != 1) throw DataError("SHA-256");
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw DataError("SHA-256");
    return ToHex(digest, length);
}

}  // namespace talver
