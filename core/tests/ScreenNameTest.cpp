/*
 * Drives the name screen through its own widgets, with in-memory settings and a recording callback
 * in place of the lobby. The fixture's Start builds and opens a screen from whatever the settings
 * hold at that moment, so a test that needs an earlier name sets "Name" before calling it.
 * Settings and recorded lobbies belong to the fixture and outlive a screen, which lets a test
 * close one and open another as the next run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/screens/ScreenName.h"

namespace talver {
namespace {

struct ScreenNameTest : ::testing::Test {
    InMemorySettings settings;
    std::vector<std::string> lobbies;

    std::unique_ptr<ScreenName> Start() {
        auto screen = std::make_unique<ScreenName>(
            settings, [this](const std::string& name) { lobbies.push_back(name); }, "1.0.7");
        screen->Open();
        return screen;
    }
};

TEST_F(ScreenNameTest, ShowsTheVersion) {
    auto screen = Start();
    EXPECT_EQ(screen->txtVersion.text, "Текущая версия программы: 1.0.7");
}

TEST_F(ScreenNameTest, FirstRunHasAnEmptyNameAndADisabledButton) {
    auto screen = Start();
    EXPECT_EQ(screen->inputField.text, "");
    EXPECT_FALSE(screen->btnNext.enabled);
    EXPECT_FALSE(screen->btnNext.Press());
    EXPECT_TRUE(lobbies.empty());
}

TEST_F(ScreenNameTest, NameOfAnEarlierRunIsThereAndClearingItDisablesTheButton) {
    settings.Set("Name", "Жуков");
    auto screen = Start();
    EXPECT_EQ(screen->inputField.text, "Жуков");
    EXPECT_TRUE(screen->btnNext.enabled);
    screen->inputField.SetText("");
    EXPECT_FALSE(screen->btnNext.enabled);
}

TEST_F(ScreenNameTest, ConfirmingStoresTheNameForTheNextRun) {
    settings.Set("Name", "old");
    auto screen = Start();
    screen->inputField.SetText("Конев");
    EXPECT_TRUE(screen->btnNext.Press());
    EXPECT_EQ(lobbies, std::vector<std::string>{"Конев"});
    EXPECT_EQ(settings.Get("Name"), "Конев");

    // The first screen goes before the second opens, so the name can only come back through the
    // settings.
    screen.reset();
    auto next = Start();
    EXPECT_EQ(next->inputField.text, "Конев");
}

TEST_F(ScreenNameTest, HiddenScreenHasNoHandlers) {
    settings.Set("Name", "a");
    auto screen = Start();
    screen->Hide();
    EXPECT_FALSE(screen->screen.shown);
    // The button is shown again by hand, so that being hidden cannot be why Press is refused.
    screen->btnNext.shown = true;
    EXPECT_FALSE(screen->btnNext.Press());
    screen->inputField.SetText("");
    EXPECT_TRUE(screen->btnNext.enabled);  // no longer follows the input
    EXPECT_TRUE(lobbies.empty());
}

}  // namespace
}  // namespace talver
