/*
 * Checks how a Pictogram cell turns a piece number and its strength states into sprites, a cross
 * and an escape mark, and which states it refuses. A table drives the form with two states; the
 * refusals go through ErrorOf, which turns a ScreenError into text that can be compared. Each test
 * builds its own cell, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screens/Pictogram.h"
#include "core/screens/ScreenError.h"

namespace talver {
namespace {

// Returns the message of a ScreenError thrown by action, or "" if it returns normally, so a state
// that is wrongly accepted fails the comparison. Other exceptions pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ScreenError& e) {
        return e.what();
    }
    return "";
}

TEST(PictogramTest, DoublePictogramShowsBeforeAndAfter) {
    struct Case {
        TokenState before, after;
        bool isEscape;
        std::string left, right;
        bool cross;
    };
    using S = TokenState;
    // Half adds "h" to the piece number. Empty has no sprite of its own: the right side shows the
    // reduced piece and the cross marks the loss, so 215 going from Strong to Empty gives "215",
    // "215h" and a cross.
    const std::vector<Case> cases = {
        {S::Strong, S::Half, false, "215", "215h", false},  // lost one step
        {S::Strong, S::Empty, false, "215", "215h", true},  // destroyed
        {S::Half, S::Empty, false, "215h", "215h", true},   // destroyed from reduced
        {S::Half, S::Half, true, "215h", "215h", false},    // retreated
        {S::Strong, S::Strong, true, "215", "215", false},  // retreated at full strength
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << Name(c.before) << " -> " << Name(c.after));
        Pictogram cell;
        cell.Set(215, c.before, c.after, c.isEscape);
        EXPECT_FALSE(cell.IsEmpty());
        EXPECT_EQ(cell.leftToken.sprite, c.left);
        EXPECT_EQ(cell.rightToken.sprite, c.right);
        EXPECT_EQ(cell.cross.shown, c.cross);
        EXPECT_EQ(cell.escape.shown, c.isEscape);
    }
}

TEST(PictogramTest, DoublePictogramRefusesAStateItCannotShow) {
    Pictogram cell;
    // The escape flag is true here so that the last check can tell whether a refused call had
    // already changed the cell.
    EXPECT_EQ(ErrorOf([&] { cell.Set(12, TokenState::Empty, TokenState::Empty, true); }),
              "Ошибочное значение состояния: Empty у фишки 12.");
    EXPECT_EQ(ErrorOf([&] { cell.Set(12, static_cast<TokenState>(7), TokenState::Half, false); }),
              "Ошибочное значение состояния: 7 у фишки 12.");
    // Both states are checked, and the message names the faulty one, as a number when it has no
    // name.
    EXPECT_EQ(ErrorOf([&] { cell.Set(12, TokenState::Half, static_cast<TokenState>(9), false); }),
              "Ошибочное значение состояния: 9 у фишки 12.");
    EXPECT_TRUE(cell.IsEmpty());  // left as it was
    EXPECT_FALSE(cell.escape.shown);
}

TEST(PictogramTest, SinglePictogramFromAStoredStateName) {
    Pictogram cell;
    cell.Set(40, "Strong");
    EXPECT_EQ(cell.leftToken.sprite, "40");
    cell.Set(40, "Half");
    EXPECT_EQ(cell.leftToken.sprite, "40h");
    EXPECT_EQ(ErrorOf([&] { cell.Set(40, "Empty"); }), "Ошибочное значение состояния: Empty");
    // Stored names must match exactly, including the capital letter.
    EXPECT_EQ(ErrorOf([&] { cell.Set(40, "strong"); }), "Ошибочное значение состояния: strong");
}

TEST(PictogramTest, ResetFreesTheCell) {
    Pictogram cell;
    cell.Set(3, "Strong");
    cell.Reset();
    EXPECT_TRUE(cell.IsEmpty());
}

}  // namespace
}  // namespace talver
