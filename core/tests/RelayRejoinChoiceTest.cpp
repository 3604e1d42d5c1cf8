/*
 * Decides whether a player goes straight back to a kept relay place or through a lobby, and how
 * old the files are that this rests on. Wait takes the facts as plain values, so its cases need no
 * files or clock. NewestAge is tried on real files whose write times are set by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/session/RelayRejoinChoice.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

using std::chrono::seconds;

TEST(RelayRejoinChoiceTest, GoesBackOnlyIntoAnUnfinishedMatchLeftWithinTheWindow) {
    struct Case {
        const char* what;
        bool hasPlace;
        bool finished;
        std::optional<seconds> age;
        std::optional<seconds> wait;  // nullopt: through a lobby
    };
    // The wait is what is left of the window: 120 - 10 = 110. An age of 115 leaves 5, which is
    // raised to 10, while an age of exactly 120 is already too late. A slightly negative age
    // counts as 0 and gives the full 120.
    const seconds window{120};
    const Case cases[] = {
        {"left 10 s ago: the rest of the window", true, false, seconds{10}, seconds{110}},
        {"left just now", true, false, seconds{0}, seconds{120}},
        {"late in the window: the least wait", true, false, seconds{115}, seconds{10}},
        {"at the window's end", true, false, seconds{120}, std::nullopt},
        {"long ago", true, false, seconds{3600}, std::nullopt},
        {"no relay place", false, false, seconds{10}, std::nullopt},
        {"the match is over", true, true, seconds{10}, std::nullopt},
        {"no file to date it", true, false, std::nullopt, std::nullopt},
        {"a clock set back a little", true, false, seconds{-30}, seconds{120}},
        {"a clock set back far", true, false, seconds{-3600}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelayRejoinChoice::Wait(c.hasPlace, c.finished, c.age, window), c.wait) << c.what;
    }
}

TEST(RelayRejoinChoiceTest, TheAgeIsThatOfTheNewestFileThere) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const std::string old = dir.File("old"), fresh = dir.File("fresh");
    std::ofstream(old) << "a";
    std::ofstream(fresh) << "b";
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(old, now - std::chrono::hours(2));
    fs::last_write_time(fresh, now - std::chrono::seconds(30));
    const std::string missing = dir.File("missing");

    EXPECT_FALSE(RelayRejoinChoice::NewestAge({missing}).has_value());
    const auto both = RelayRejoinChoice::NewestAge({old, missing, fresh});
    ASSERT_TRUE(both.has_value());
    EXPECT_GE(both->count(), 30);
    // The bound leaves a slow run a minute to spare, yet is far below the two hours of the other
    // file.
    EXPECT_LT(both->count(), 90);
    EXPECT_GE(RelayRejoinChoice::NewestAge({old})->count(), 7200);
}

}  // namespace
}  // namespace talver
