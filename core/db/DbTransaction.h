#pragma once

namespace talver {

class DbConnection;

// A transaction held for one scope: begun by the constructor, committed by Commit(), rolled back
// by the destructor when it was not committed (the destructor never throws). Not copyable.
class DbTransaction {
  public:
    // Begins a transaction; DataError when one is already open on `con`.
    explicit DbTransaction(DbConnection& con);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Commits; DataError when already committed or when the commit fails (then rolled back).
    void Commit();

  private:
    DbConnection& con_;
    bool done_ = false;
};

}  // namespace talver
