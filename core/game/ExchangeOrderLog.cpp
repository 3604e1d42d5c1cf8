// The order log of the open match file: each logged order appended in its own transaction.

#include "core/data/Data.h"
#include "core/data/OrderLog.h"
#include "core/game/Exchange.h"
#include "core/game/Game.h"

namespace talver {

void Exchange::LogOrder(const OrderLog::Entry& entry) {
    // Only within the order's transaction: after a failed write SQLite may have rolled it back
    // already, and a row written then would be kept on its own.
    if (game_.Data && game_.Data->Con().InTransaction()) {
        OrderLog::Append(game_.Data->Con(), entry);
    }
}

}  // namespace talver
