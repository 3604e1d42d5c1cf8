#pragma once
// The scope of one order: everything the order writes to the match file is one transaction and
// everything it changes in memory is taken beforehand (OrderSnapshot). Commit() keeps both; a
// scope left without Commit() - the order threw part-way - rolls the transaction back and puts
// the memory back, so the device goes on as if the order had never been started.
//
// A scope opened while another order's scope is open on the same game joins it: it neither
// commits nor restores, and the outer scope decides for the whole order. Not copyable.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/DbChangeRecorder.h"
#include "core/db/DbTransaction.h"
#include "core/game/OrderSnapshot.h"

namespace talver {

class Game;

// What it takes to undo an order that was committed: the memory before it and the rows of the
// match file it changed.
struct OrderUndo {
    OrderSnapshot before;
    std::vector<uint8_t> changes;
};

class OrderScope {
  public:
    // Opens the order's transaction and takes the snapshot, or joins the open scope. Without
    // an open match file only the snapshot is taken.
    explicit OrderScope(Game& game);
    // The same, keeping what Undo() needs to undo the order after its commit.
    enum class KeepUndo { No, Yes };
    OrderScope(Game& game, KeepUndo keep);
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
    // Whether the order was committed (Commit() kept it).
    bool Committed() const { return done_; }
    // After a commit of a scope made with KeepUndo::Yes: what undoes the order; nullopt
    // otherwise.
    std::optional<OrderUndo> Undo();

  private:
    Game& game_;
    bool done_ = false;
    bool abandoned_ = false;
    std::optional<OrderSnapshot> snapshot_;
    std::unique_ptr<DbTransaction> transaction_;
    std::unique_ptr<DbChangeRecorder> changes_;
};

}  // namespace talver
