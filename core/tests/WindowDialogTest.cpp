/*
 * Drives a WindowDialog by ticking a frame loop by hand and pressing its buttons directly, then
 * checks the window, the sounds and the actions run. Open starts a fade in; an answer starts a
 * fade out, and its action runs on the next tick, so tests step frames between a press and its
 * result. Actions append to one shared list, which shows which of them ran, in what order and how
 * often. The closing tests cover Tell, whose message may have to wait behind an unanswered
 * question.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screens/WindowDialog.h"

namespace talver {
namespace {

// Seconds per tick at 60 frames a second, so Frames(6) is 0.1 s and Frames(12) is 0.2 s.
constexpr float kFrame = 1 / 60.f;

class WindowDialogTest : public ::testing::Test {
  protected:
    // Starts sounds on both sources before each test, so that a test can tell whether an answer
    // stops them or leaves them playing.
    WindowDialogTest() {
        audio.PlaySoundEvent(SoundEvents::TextPrint);
        audio.PlaySoundEvent(SoundEvents::BattleReport);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) frames.Tick(kFrame);
    }
    // True if either source plays: expecting false demands that both have stopped, while expecting
    // true is met by one.
    bool SoundsPlaying() const { return audio.soundSource.playing || audio.soundSource2.playing; }

    FrameLoop frames;
    AudioManager audio;
    bool isRKKA = true;
    // Declared after frames and audio because it is built from them. The lambda reads the member
    // at each call, so a test changes the side by assigning isRKKA before Open.
    WindowDialog dialog{frames, audio, [this] { return isRKKA; }};
    std::vector<std::string> calls;
};

TEST_F(WindowDialogTest, HiddenAfterCreation) {
    EXPECT_FALSE(dialog.window.shown);
    EXPECT_FALSE(dialog.btnYes.Press());
}

TEST_F(WindowDialogTest, OpenShowsTextButtonsAndThePortraitOfTheSide) {
    struct Case {
        bool isRKKA;
        bool isBtnNo;
    };
    for (const Case c :
         {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << c.isRKKA << c.isBtnNo);
        isRKKA = c.isRKKA;
        dialog.Open("<b>Вопрос?</b>", c.isBtnNo, {}, {});
        EXPECT_TRUE(dialog.window.shown);
        EXPECT_EQ(dialog.outputText.text, "<b>Вопрос?</b>");
        EXPECT_TRUE(dialog.btnYes.shown);
        EXPECT_EQ(dialog.btnNo.shown, c.isBtnNo);
        EXPECT_EQ(dialog.generalRKKA.shown, c.isRKKA);
        EXPECT_EQ(dialog.generalGermany.shown, !c.isRKKA);
        // No tick has run since Open, so this is the opacity the fade starts from.
        EXPECT_FLOAT_EQ(dialog.opacity, 0.2f);  // fading in
        dialog.Hide();
    }
}

TEST_F(WindowDialogTest, YesWithoutActionOnlyFadesOutAndStopsTheSounds) {
    dialog.Open("Сообщение", false, {}, {});
    Frames(5);
    EXPECT_TRUE(dialog.btnYes.Press());
    // The sounds stop in the press itself, before any frame passes.
    EXPECT_FALSE(SoundsPlaying());
    Frames(6);
    EXPECT_FALSE(dialog.window.shown);
    // Opacity is back at full once the window is hidden, not left at the end value of the fade.
    EXPECT_EQ(dialog.opacity, 1.f);
}

TEST_F(WindowDialogTest, YesRunsItsActionOneFrameLater) {
    dialog.Open(
        "?", true, [&] { calls.push_back("yes"); }, [&] { calls.push_back("no"); });
    Frames(5);
    dialog.btnYes.Press();
    EXPECT_TRUE(calls.empty());
    // One tick is enough for the action but not for the fade, so the action runs while the window
    // is still visible.
    frames.Tick(kFrame);
    EXPECT_EQ(calls, std::vector<std::string>{"yes"});
    EXPECT_TRUE(dialog.window.shown);  // still fading out
}

TEST_F(WindowDialogTest, NoRunsItsActionOneFrameLaterAndKeepsTheSounds) {
    dialog.Open(
        "?", true, [&] { calls.push_back("yes"); }, [&] { calls.push_back("no"); });
    Frames(5);
    EXPECT_TRUE(dialog.btnNo.Press());
    EXPECT_TRUE(calls.empty());
    frames.Tick(kFrame);
    EXPECT_EQ(calls, std::vector<std::string>{"no"});
    EXPECT_TRUE(audio.soundSource.playing);
    EXPECT_TRUE(audio.soundSource2.playing);
}

TEST_F(WindowDialogTest, NoWithoutActionOnlyFadesOut) {
    dialog.Open("?", true, {}, {});
    // Pressed with no frame since Open: an answer is accepted even at the very start of the fade
    // in.
    dialog.btnNo.Press();
    Frames(7);
    EXPECT_FALSE(dialog.window.shown);
    EXPECT_TRUE(SoundsPlaying());
}

TEST_F(WindowDialogTest, AQuestionIsAnsweredOnce) {
    dialog.Open(
        "?", true, [&] { calls.push_back("yes"); }, [&] { calls.push_back("no"); });
    EXPECT_TRUE(dialog.btnYes.Press());
    // The window is still fading out here, so the refusal comes from the question being answered,
    // not from the window being hidden.
    EXPECT_FALSE(dialog.btnYes.Press());
    EXPECT_FALSE(dialog.btnNo.Press());
    Frames(10);
    EXPECT_EQ(calls, std::vector<std::string>{"yes"});
}

TEST_F(WindowDialogTest, OpeningAgainAnswersOnlyTheLastQuestion) {
    dialog.Open("first", true, [&] { calls.push_back("first"); }, {});
    Frames(2);
    // Replaces a question that is still fading in: the fade restarts at 0.2 and the first action
    // is dropped, as the final list shows.
    dialog.Open("second", false, [&] { calls.push_back("second"); }, {});
    EXPECT_EQ(dialog.outputText.text, "second");
    EXPECT_FALSE(dialog.btnNo.shown);
    EXPECT_FLOAT_EQ(dialog.opacity, 0.2f);
    dialog.btnYes.Press();
    Frames(10);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

TEST_F(WindowDialogTest, AnActionMayAskTheNextQuestion) {
    // The inner Open happens while the first window is fading out. That fade must not go on to
    // hide the new question, which is why the window is checked after 20 frames at full opacity.
    dialog.Open("first", false,
                [&] { dialog.Open("second", false, [&] { calls.push_back("second"); }, {}); }, {});
    dialog.btnYes.Press();
    Frames(20);
    EXPECT_TRUE(dialog.window.shown);
    EXPECT_EQ(dialog.outputText.text, "second");
    EXPECT_EQ(dialog.opacity, 1.f);
    EXPECT_TRUE(dialog.btnYes.Press());
    Frames(20);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_FALSE(dialog.window.shown);
}

TEST_F(WindowDialogTest, HiddenDialogDropsItsHandlers) {
    dialog.Open("?", true, [&] { calls.push_back("yes"); }, {});
    dialog.Hide();
    // Without this the press could be refused merely because the button is hidden; forcing it
    // visible shows that Hide itself disarms it.
    dialog.btnYes.shown = true;  // even if drawn by mistake
    EXPECT_FALSE(dialog.btnYes.Press());
    EXPECT_TRUE(calls.empty());
}

// A message told to the player never cuts short what waits for an answer: a question, or a
// message with an action (the result of a match), until the answer's action has run. It is
// shown at once over nothing or beside a plain message; a question that the action asks is
// answered first.
struct TellCase {
    const char* name;
    bool open;                // something is shown when the message is told
    bool question;            // it is a question
    bool action;              // its yes-action does something
    bool answered;            // it has been answered already and fades out
    const char* shownAtOnce;  // the text shown right after Tell
};

TEST_F(WindowDialogTest, ToldMessageWaitsForTheAnswer) {
    const std::string told = "Сведения.";
    for (const TellCase& c : std::initializer_list<TellCase>{
             {"nothing shown", false, false, false, false, "Сведения."},
             {"plain message", true, false, false, false, "Сообщение.\n\nСведения."},
             {"message with an action", true, false, true, false, "Сообщение."},
             {"question", true, true, false, false, "Сообщение."},
             {"question with an action", true, true, true, false, "Сообщение."},
             {"answered question", true, true, true, true, "Сообщение."},
         }) {
        SCOPED_TRACE(c.name);
        calls.clear();
        if (c.open) {
            std::function<void()> yes;
            if (c.action) yes = [&] { calls.push_back("yes"); };
            dialog.Open("Сообщение.", c.question, yes, {});
            Frames(5);
            // Tell then falls between the press and the tick that runs the action, so the message
            // must wait even though the answer has been given.
            if (c.answered) {
                EXPECT_TRUE(dialog.btnYes.Press());
            }
        }
        dialog.Tell(told);
        EXPECT_TRUE(dialog.window.shown);
        EXPECT_EQ(dialog.outputText.text, c.shownAtOnce);
        // Entered only when the message was held back. For the plain message the text is already
        // on screen, appended after a blank line, so this part is skipped.
        if (dialog.outputText.text.find(told) == std::string::npos) {
            // An answered question would refuse a second press, so only the waiting ones are
            // pressed here.
            if (!c.answered) {
                EXPECT_TRUE(dialog.btnYes.Press());
            }
            // The first tick runs the action, if there is one; within two more the held message
            // must have replaced the old text.
            frames.Tick(kFrame);
            EXPECT_EQ(calls,
                      c.action ? std::vector<std::string>{"yes"} : std::vector<std::string>{});
            Frames(2);
            EXPECT_TRUE(dialog.window.shown);
            EXPECT_EQ(dialog.outputText.text, told);
        }
        EXPECT_FALSE(dialog.btnNo.shown);
        EXPECT_TRUE(dialog.btnYes.Press());
        Frames(12);
        EXPECT_FALSE(dialog.window.shown);
        // A message left in the queue by mistake would reappear during these extra frames.
        Frames(12);
        EXPECT_FALSE(dialog.window.shown) << "told once";
        dialog.Hide();
    }
}

TEST_F(WindowDialogTest, ToldMessageWaitsForAQuestionTheAnswerAsks) {
    dialog.Open("Первый?", true, [&] { dialog.Open("Второй?", true, {}, {}); }, {});
    Frames(5);
    // The expected order is first question, second question, message: the first answer's action
    // opens another question, and the message has to stay queued until that one is answered too.
    dialog.Tell("Сведения.");
    dialog.btnYes.Press();
    Frames(3);
    EXPECT_EQ(dialog.outputText.text, "Второй?");
    EXPECT_TRUE(dialog.btnNo.Press());
    Frames(3);
    EXPECT_EQ(dialog.outputText.text, "Сведения.");
    EXPECT_FALSE(dialog.btnNo.shown);
}

}  // namespace
}  // namespace talver
