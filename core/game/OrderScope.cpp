/*
 * Makes an order all or nothing by pairing a database transaction with a memory snapshot.
 * Game::OpenOrder holds the owning scope, and a scope that finds it set takes no snapshot, which
 * is how Owns() tells the two apart.
 */
#include "core/game/OrderScope.h"

#include <exception>

#include "core/game/Game.h"

namespace talver {

OrderScope::OrderScope(Game& game) : OrderScope(game, KeepUndo::No) {}

OrderScope::OrderScope(Game& game, KeepUndo keep) : game_(game) {
    if (game_.OpenOrder != nullptr) return;
    snapshot_.emplace(game_);
    if (game_.Data) {
        if (keep == KeepUndo::Yes) {
            changes_ = std::make_unique<DbChangeRecorder>(game_.Data->Con());
        }
        transaction_ = std::make_unique<DbTransaction>(game_.Data->Con());
    }
    game_.OpenOrder = this;
}

std::optional<OrderUndo> OrderScope::Undo() {
    if (!done_ || !changes_) return std::nullopt;
    OrderUndo undo{*snapshot_, changes_->Changes()};
    changes_.reset();
    return undo;
}

OrderScope::~OrderScope() {
    if (!Owns()) return;
    game_.OpenOrder = nullptr;
    if (done_) return;
    transaction_.reset();  // rolls back
    snapshot_->Restore();
}

void OrderScope::Commit() {
    if (!Owns() || done_ || abandoned_) return;
    // If this throws, done_ stays false and the destructor still restores the memory.
    if (transaction_) transaction_->Commit();
    done_ = true;
}

}  // namespace talver

namespace talver {

void OrderScope::Abandon() {
    // A joined scope passes the mark to the outer one, whose Commit() then does nothing.
    OrderScope* owner = Owns() ? this : game_.OpenOrder;
    if (owner != nullptr) owner->abandoned_ = true;
}

}  // namespace talver
