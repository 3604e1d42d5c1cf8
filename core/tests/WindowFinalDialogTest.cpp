/*
 * Checks the text entry dialog: its button is enabled only while the input holds text, and
 * pressing it hides the window at once and passes the text to the callback given to Open. Once
 * hidden, the dialog no longer reacts to its input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/screens/WindowFinalDialog.h"

namespace talver {
namespace {

constexpr float kFrame = 1 / 60.f;

struct WindowFinalDialogTest : ::testing::Test {
    FrameLoop frames;
    bool isRKKA = false;
    WindowFinalDialog dialog{frames, [this] { return isRKKA; }};
    // Stays unset until the callback runs, so a missing call differs from an empty text.
    std::optional<std::string> got;

    void OpenDialog() {
        dialog.Open("Введите текст", [this](const std::string& text) { got = text; });
    }
};

TEST_F(WindowFinalDialogTest, ButtonFollowsTheInput) {
    OpenDialog();
    EXPECT_TRUE(dialog.window.shown);
    EXPECT_EQ(dialog.outputText.text, "Введите текст");
    EXPECT_TRUE(dialog.generalGermany.shown);
    EXPECT_FALSE(dialog.generalRKKA.shown);
    EXPECT_FALSE(dialog.btn.enabled);  // empty input
    EXPECT_FALSE(dialog.btn.Press());
    dialog.inputField.SetText("a");
    EXPECT_TRUE(dialog.btn.enabled);
    dialog.inputField.SetText("");
    EXPECT_FALSE(dialog.btn.enabled);
}

TEST_F(WindowFinalDialogTest, ConfirmingHidesAtOnceAndHandsOverTheText) {
    OpenDialog();
    frames.Tick(kFrame);
    const float opacity = dialog.opacity;
    dialog.inputField.SetText("Отчёт");
    EXPECT_TRUE(dialog.btn.Press());
    EXPECT_FALSE(dialog.window.shown);
    EXPECT_EQ(got, "Отчёт");
    EXPECT_EQ(dialog.opacity, opacity);  // no fading
    EXPECT_FALSE(dialog.btn.Press());
}

TEST_F(WindowFinalDialogTest, HiddenDialogIgnoresItsInput) {
    OpenDialog();
    dialog.Hide();
    // The button was disabled by the empty input; a change handler still connected would enable it
    // here.
    dialog.inputField.SetText("x");
    EXPECT_FALSE(dialog.btn.enabled);
}

}  // namespace
}  // namespace talver
