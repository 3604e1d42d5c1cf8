// The first-match hints: each shows until it is dismissed, a dismissal is kept in the settings
// for the next run, and nothing shows while hints are off (bots, scripts, tests).
#include <gtest/gtest.h>

#include "app/window/HintSetting.h"
#include "core/platform/ISettings.h"

namespace talver {
namespace {

TEST(HintSettingTest, EachHintShowsUntilDismissedAndTheDismissalIsKept) {
    InMemorySettings settings;
    HintSetting hints;
    hints.SetStore(&settings);
    EXPECT_EQ(hints.firstUnseen({"attack", "aviation"}), "");  // off at the start
    hints.SetEnabled(true);
    const struct {
        const char* dismiss;
        QStringList ask;
        const char* shown;
    } steps[] = {
        {"", {"attack", "aviation"}, "attack"},
        {"attack", {"attack", "aviation"}, "aviation"},
        {"aviation", {"attack", "aviation"}, ""},
        {"movement,regen", {"movement"}, "movement"},  // not a name: ignored
        {"movement", {"movement"}, ""},
        {"movement", {"regen", "movement"}, "regen"},  // twice: kept once
    };
    for (const auto& step : steps) {
        if (*step.dismiss) hints.dismiss(step.dismiss);
        EXPECT_EQ(hints.firstUnseen(step.ask), QString(step.shown)) << step.dismiss;
    }
    EXPECT_EQ(settings.Get(HintSetting::KEY), "attack,aviation,movement");

    HintSetting nextRun;
    nextRun.SetEnabled(true);
    nextRun.SetStore(&settings);
    EXPECT_EQ(nextRun.firstUnseen({"movement", "regen"}), "regen");
}

TEST(HintSettingTest, ChangesAreSignalled) {
    HintSetting hints;
    int changes = 0;
    QObject::connect(&hints, &HintSetting::changed, [&] { ++changes; });
    hints.SetEnabled(true);
    hints.dismiss("regen");
    hints.dismiss("regen");  // no change
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(hints.seen("regen"));
}

}  // namespace
}  // namespace talver
