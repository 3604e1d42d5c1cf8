#include <gtest/gtest.h>

#include "client/platform/QtSettings.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

// Values are kept between instances on the same file, Cyrillic and empty ones included; a key
// never set is missing, and setting it again replaces the value.
TEST(QtSettingsTest, KeepsValuesBetweenRuns) {
    test::TempDir dir;
    const std::string file = dir.File("settings.ini");
    {
        QtSettings settings(file);
        EXPECT_EQ(settings.Get("Name"), std::nullopt);
        settings.Set("Name", "Игрок");
        settings.Set("DirectPort", "7777");
        settings.Set("Empty", "");
        settings.Set("DirectPort", "7778");
    }
    QtSettings again(file);
    EXPECT_EQ(again.Get("Name"), "Игрок");
    EXPECT_EQ(again.Get("DirectPort"), "7778");
    EXPECT_EQ(again.Get("Empty"), "");
    EXPECT_EQ(again.Get("Missing"), std::nullopt);
}

}  // namespace
}  // namespace talver
