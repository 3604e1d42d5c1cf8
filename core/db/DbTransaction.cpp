/*
 * Ties a transaction on the connection to the life of one object.
 */
#include "core/db/DbTransaction.h"

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

DbTransaction::DbTransaction(DbConnection& con) : con_(con) {
    con_.Begin();
}

DbTransaction::~DbTransaction() {
    if (!done_) con_.RollbackAfterFailure();
}

void DbTransaction::Commit() {
    if (done_) throw DataError("Транзакция уже завершена");
    // Set before the call, so that when the commit throws, the destructor does not roll back
    // again.
    done_ = true;
    con_.Commit();
}

}  // namespace talver
