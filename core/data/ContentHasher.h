#pragma once
// The content of one open game database, followed cheaply: it gives exactly what DbHash::Of
// gives, and compares two databases exactly, re-reading only the rows changed since the last
// call (SQLite's update hook names them; a table whose key is not its rowid is re-read whole).
// The full digest resumes the SHA-256 after the unchanged tables that come first. For comparing
// two devices after every order. Schema changes are noticed through the schema version and
// start afresh. Changes that SQLite reports to no hook (a DELETE without WHERE, a change of a
// row's rowid) are not seen: use it on connections that the game's own orders change.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talver {

class DbConnection;

class ContentHasher {
  public:
    // Watches `con`, which must outlive the hasher. Installs the connection's update hook.
    explicit ContentHasher(DbConnection& con);
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    // The SHA-256 of the canonical dump, 64 lower-case hex digits; DataError on a failed read.
    std::string Hash();
    // A digest of the same content, 32 hex digits, that costs only the rows changed since the
    // last call: the sum of a 128-bit value (MurmurHash3) of every table's header and of every
    // row with its table and rowid. Not DbHash::Of's value; the same content gives the same
    // digest in the same build, and any difference of content shows. DataError on a failed read.
    std::string Digest();
    // Whether this database and `other`'s hold exactly the same content (the same canonical
    // dump). After a comparison that found them equal, the next comparison of the same two
    // compares only the rows changed on either side since; DataError on a failed read.
    bool SameContent(ContentHasher& other);
    DbConnection& Connection() const { return con_; }

  private:
    struct Table;

    // Reloads the table list after a schema change and reads every change since the last call.
    void Sync();
    void Load();
    void MarkDirty(const char* table, int64_t rowid);
    static void OnUpdate(void* self, int op, const char* db, const char* table, long long rowid);

    DbConnection& con_;
    int64_t schemaVersion_ = -1;
    std::string last_;                            // the hash while nothing has changed since
    std::vector<std::unique_ptr<Table>> tables_;  // in name order
    Table* lastDirty_ = nullptr;                  // the table the update hook named last
    ContentHasher* equalTo_ = nullptr;            // found equal at the last comparison of the two
};

}  // namespace talver
