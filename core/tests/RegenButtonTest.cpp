/*
 * Checks a chip that keeps the three values given to Set and passes them to its callback when
 * pressed, but only while Show has made it visible. The fixture's callback records the last values
 * and counts the calls.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/screens/RegenButton.h"

namespace talver {
namespace {

struct RegenButtonTest : ::testing::Test {
    // -1 stands for a callback that has not run.
    std::array<int, 3> got{-1, -1, -1};
    int clicks = 0;
    RegenButton chip{[this](int id, int star, int hex) {
        got = {id, star, hex};
        ++clicks;
    }};
};

TEST_F(RegenButtonTest, ShowsThePieceAndPassesItsValuesWhenTapped) {
    chip.Set(215, 3, 140);
    chip.Show(true);
    EXPECT_EQ(chip.img.sprite, "215");
    EXPECT_TRUE(chip.chip.shown);
    EXPECT_TRUE(chip.button.Press());
    EXPECT_EQ(got, (std::array<int, 3>{215, 3, 140}));
}

TEST_F(RegenButtonTest, HiddenChipDoesNotReact) {
    chip.Set(7, 1, 2);
    EXPECT_FALSE(chip.button.Press());  // never shown
    chip.Show(true);
    chip.Show(false);
    EXPECT_FALSE(chip.chip.shown);
    EXPECT_FALSE(chip.button.Press());
    EXPECT_EQ(clicks, 0);
}

TEST_F(RegenButtonTest, SetAgainReplacesTheValues) {
    // Set may follow Show; the press uses the values set last.
    chip.Show(true);
    chip.Set(12, 1, 5);
    chip.Set(250, 2, 9);
    chip.button.Press();
    EXPECT_EQ(chip.img.sprite, "250");
    EXPECT_EQ(got, (std::array<int, 3>{250, 2, 9}));
}

}  // namespace
}  // namespace talver
