// The interface scale: what the command line and the stored setting may hold, the steps and
// their bounds, and that each change is kept for the next run.
#include <gtest/gtest.h>

#include "app/window/ScaleSetting.h"
#include "core/platform/ISettings.h"

namespace talver {
namespace {

TEST(ScaleSettingTest, ParsesNumbersWithinBoundsOnly) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"1", 1.0}, {"0.25", 0.25}, {"4", 4.0},  {"1.5", 1.5}, {"0.2", {}}, {"4.01", {}},
                 {"", {}},   {"abc", {}},    {"nan", {}}, {"inf", {}},  {"-1", {}},  {"1,5", {}}};
    for (const auto& c : cases) EXPECT_EQ(ScaleSetting::Parse(c.text), c.value) << c.text;
}

TEST(ScaleSettingTest, StoredValueOrOne) {
    InMemorySettings settings;
    EXPECT_EQ(ScaleSetting::Stored(settings), 1.0);
    settings.Set(ScaleSetting::KEY, "1.75");
    EXPECT_EQ(ScaleSetting::Stored(settings), 1.75);
    settings.Set(ScaleSetting::KEY, "12");  // out of bounds: not used
    EXPECT_EQ(ScaleSetting::Stored(settings), 1.0);
}

TEST(ScaleSettingTest, StepsAreClampedAndKept) {
    InMemorySettings settings;
    ScaleSetting scale(1);
    int changes = 0;
    QObject::connect(&scale, &ScaleSetting::valueChanged, [&] { ++changes; });
    scale.bigger();  // not kept yet: no store
    EXPECT_DOUBLE_EQ(scale.Value(), 1.1);
    EXPECT_FALSE(settings.Get(ScaleSetting::KEY));
    scale.SetStore(&settings);
    scale.smaller();
    EXPECT_DOUBLE_EQ(scale.Value(), 1.0);
    EXPECT_EQ(settings.Get(ScaleSetting::KEY), "1");
    for (int i = 0; i < 40; ++i) scale.bigger();
    EXPECT_DOUBLE_EQ(scale.Value(), ScaleSetting::MAX);
    for (int i = 0; i < 60; ++i) scale.smaller();
    EXPECT_DOUBLE_EQ(scale.Value(), ScaleSetting::MIN);
    EXPECT_EQ(settings.Get(ScaleSetting::KEY), "0.25");
    scale.reset();
    EXPECT_EQ(ScaleSetting::Stored(settings), 1.0);
    const int before = changes;
    scale.reset();  // no change, no signal
    EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace talver
