#include "core/game/OrderScope.h"

#include <exception>

#include "core/game/Game.h"

namespace talver {

OrderScope::OrderScope(Game& game) : game_(game) {
    if (game_.OpenOrder != nullptr) return;
    snapshot_.emplace(game_);
    if (game_.Data) transaction_ = std::make_unique<DbTransaction>(game_.Data->Con());
    game_.OpenOrder = this;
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
    if (transaction_) transaction_->Commit();
    done_ = true;
}

}  // namespace talver

namespace talver {

void OrderScope::Abandon() {
    OrderScope* owner = Owns() ? this : game_.OpenOrder;
    if (owner != nullptr) owner->abandoned_ = true;
}

}  // namespace talver
