#pragma once
// The scope of one order: everything the order writes to the match file is one transaction and
// everything it changes in memory is taken beforehand (OrderSnapshot). Commit() keeps both; a
// scope left without Commit() - the order threw part-way - rolls the transaction back and puts
// the memory back, so the device goes on as if the order had never been started.
//
// A scope opened while another order's scope is open on the same game joins it: it neither
// commits nor restores, and the outer scope decides for the whole order. Not copyable.

#include <memory>
#include <optional>

#include "core/db/DbTransaction.h"
#include "core/game/OrderSnapshot.h"

namespace talver {

class Game;

class OrderScope {
  public:
    // Opens the order's transaction and takes the snapshot, or joins the open scope. Without
    // an open match file only the snapshot is taken.
    explicit OrderScope(Game& game);
    ~OrderScope();
    OrderScope(const OrderScope&) = delete;
    OrderScope& operator=(const OrderScope&) = delete;

    // Whether this scope decides for the order (it is not joined to an outer one).
    bool Owns() const { return snapshot_.has_value(); }
    // Keeps what the order did, unless it was abandoned; DataError when the commit fails
    // (everything is then put back).
    void Commit();
    // Marks the whole order failed without an exception: its owning scope keeps nothing.
    void Abandon();

  private:
    Game& game_;
    bool done_ = false;
    bool abandoned_ = false;
    std::optional<OrderSnapshot> snapshot_;
    std::unique_ptr<DbTransaction> transaction_;
};

}  // namespace talver
