/*
 * Checks the battle report window, where texts, picture lines and piece grids are shown in call
 * order and text is typed one visible character per frame. A call made while the window is idle
 * starts at once; one made during typing waits in win.queue and starts in the frame in which the
 * running typewriter ends. The OK button interrupts the report, and later appends are dropped
 * until Rezzet clears it. The tests tick a FrameLoop by hand and read the typed lines, the order
 * of shown elements and the logs filled by callbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/screens/ScreenError.h"
#include "core/screens/WindowResult.h"

namespace talver {
namespace {

constexpr float kFrame = 1 / 60.f;
using Kind = WindowResult::ReportEntry::Kind;

// Sets only the two fields these tests rely on. The state is given as text here, and "Half" leads
// to a sprite name ending in h, such as 40h.
TokensInfo Piece(int id, const std::string& state) {
    TokensInfo info;
    info.Id = id;
    info.State = state;
    return info;
}

class WindowResultTest : public ::testing::Test {
  protected:
    explicit WindowResultTest(ReportPools pools = {})
        : win(
              frames, audio, [this] { return isRKKA; },
              [this](const std::string& line) { hostLog.push_back(line); },
              [this](const std::string& line) { errors.push_back(line); }, pools) {}

    void Frames(int n) {
        for (int i = 0; i < n; ++i) frames.Tick(kFrame);
    }
    // Both parts are needed: the last text is typed with an empty queue, so an empty queue alone
    // does not mean the report is done.
    bool Idle() const { return !win.isExecute && win.queue.empty(); }
    // Runs frames until the report has been typed; returns the frames run.
    int TypeAll(int limit = 2000) {
        // The limit keeps a report that never finishes from hanging the test run; the expectations
        // after the call then fail instead.
        int n = 0;
        while (!Idle() && n < limit) {
            frames.Tick(kFrame);
            ++n;
        }
        return n;
    }
    // The kinds of the shown elements, top to bottom.
    std::vector<Kind> ShownOrder() const {
        std::vector<Kind> kinds;
        // reportOrder may also hold entries whose element is hidden, such as a grid waiting for
        // its turn, so each one is looked up and filtered by shown.
        for (const auto& entry : win.reportOrder) {
            if (win.Element(entry).shown) kinds.push_back(entry.kind);
        }
        return kinds;
    }
    // Returns the message of a ScreenError, or an empty string when the action succeeds. Other
    // exceptions pass through and fail the test.
    std::string ErrorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const ScreenError& e) {
            return e.what();
        }
        return "";
    }

    FrameLoop frames;
    AudioManager audio;
    bool isRKKA = true;
    std::vector<std::string> hostLog, errors;
    // Declared last because its callbacks use isRKKA and the two logs, which must exist before it
    // and outlive it.
    WindowResult win;
};

TEST_F(WindowResultTest, HiddenAfterCreation) {
    EXPECT_FALSE(win.window.shown);
    EXPECT_GE(win.singlePictograms.size(), WindowResult::GRID_MAX);
    EXPECT_TRUE(win.TypedLines().empty());
}

TEST_F(WindowResultTest, TypewriterShowsOneVisibleCharacterPerFrameWithWholeTags) {
    const std::string input = "<color=#c25a5a>Артудар:</color>\n";
    audio.PlaySoundEvent(SoundEvents::TextPrint);
    win.Append(input);
    // The opening tag arrives with the first letter and the closing tag with the line break, so no
    // step shows part of a tag. A step is one character, not one byte: each Cyrillic letter takes
    // two bytes in UTF-8.
    const std::vector<std::string> steps = {
        "<color=#c25a5a>А",       "<color=#c25a5a>Ар",       "<color=#c25a5a>Арт",
        "<color=#c25a5a>Арту",    "<color=#c25a5a>Артуд",    "<color=#c25a5a>Артуда",
        "<color=#c25a5a>Артудар", "<color=#c25a5a>Артудар:", input,
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Append has typed the first character itself, so step 1 is checked without a tick.
        if (i > 0) frames.Tick(kFrame);
        EXPECT_EQ(win.outputLines[0].text, steps[i]);
        EXPECT_TRUE(win.isExecute);
        EXPECT_TRUE(audio.soundSource.playing);
    }
    frames.Tick(kFrame);  // the typewriter ends
    EXPECT_FALSE(win.isExecute);
    EXPECT_FALSE(audio.soundSource.playing);  // the queue ran dry
    EXPECT_EQ(win.TypedLines(), std::vector<std::string>{input});
}

TEST_F(WindowResultTest, FirstAppendOpensTheWindowWithThePortraitOfTheSide) {
    for (bool side : {true, false}) {
        SCOPED_TRACE(side);
        isRKKA = side;
        // Hiding and clearing puts the window back to its state before a first append, so the
        // second side opens it anew and picks its portrait again.
        win.Hide();
        win.Rezzet();
        win.Append("x");
        EXPECT_TRUE(win.window.shown);
        EXPECT_FLOAT_EQ(win.opacity, 0.2f);
        EXPECT_EQ(win.generalRKKA.shown, side);
        EXPECT_EQ(win.generalGermany.shown, !side);
        Frames(2);
        win.Append("y");  // shown already: no new fade-in
        // 0.2 on opening plus two frames gives 0.6; a restarted fade would be back at 0.2.
        EXPECT_FLOAT_EQ(win.opacity, 0.6f);
    }
}

TEST_F(WindowResultTest, AppendsInOneInstantAreTypedInOrder) {
    win.Append("ab");
    win.Append("cd");
    win.Append("e");
    EXPECT_EQ(win.queue.size(), 2u);
    EXPECT_EQ(win.TypedLines(), std::vector<std::string>{"a"});
    frames.Tick(kFrame);
    EXPECT_EQ(win.TypedLines(), (std::vector<std::string>{"ab"}));
    frames.Tick(kFrame);  // the first ends and the second starts in the same frame
    EXPECT_EQ(win.TypedLines(), (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(win.queue.size(), 1u);
    TypeAll();
    EXPECT_EQ(win.TypedLines(), (std::vector<std::string>{"ab", "cd", "e"}));
    EXPECT_EQ(hostLog, (std::vector<std::string>{">>>ab", ">>>cd", ">>>e"}));
}

TEST_F(WindowResultTest, PictureLineShowsItsPictogramAtOnceThenTypesTheText) {
    win.Append(215, true, TokenState::Strong, TokenState::Half, false, "Фишка 215.");
    EXPECT_TRUE(win.pictograms[0].shown);
    // The full token uses the bare number as its sprite and the half token adds an h.
    EXPECT_EQ(win.pictograms[0].leftToken.sprite, "215");
    EXPECT_EQ(win.pictograms[0].rightToken.sprite, "215h");
    EXPECT_FALSE(win.pictograms[0].cross.shown);
    EXPECT_EQ(win.outputLines[0].text, "Ф");
    EXPECT_EQ(ShownOrder(), (std::vector<Kind>{Kind::Pictogram, Kind::Line}));
}

TEST_F(WindowResultTest, QueuedPictureWaitsForItsTurn) {
    win.Append("ab");
    win.Append(7, true, TokenState::Half, TokenState::Empty, false, "x");
    EXPECT_FALSE(win.pictograms[0].shown);
    Frames(2);
    EXPECT_TRUE(win.pictograms[0].shown);
    // Here the right state is Empty, which shows the cross in place of a remaining token.
    EXPECT_TRUE(win.pictograms[0].cross.shown);
    EXPECT_EQ(ShownOrder(), (std::vector<Kind>{Kind::Line, Kind::Pictogram, Kind::Line}));
}

TEST_F(WindowResultTest, GridAppearsBelowItsLineOnceTheLineIsTyped) {
    const std::string lead = "\nАтаковавшие фишки ";
    const std::string tail = "получают возможность перемещения в любой соседний свободный гекс.\n";
    win.Append("Наземный бой:\n");
    win.Append(lead);
    // The pieces are filled in during the call, although the first line is still being typed. Only
    // the area around them stays hidden until the grid's turn comes.
    win.AppendGrid({Piece(12, "Strong"), Piece(40, "Half")});
    win.Append(tail);
    EXPECT_FALSE(win.area.shown);
    EXPECT_EQ(win.singlePictograms[0].leftToken.sprite, "12");
    EXPECT_EQ(win.singlePictograms[1].leftToken.sprite, "40h");
    EXPECT_TRUE(win.singlePictograms[1].shown);
    EXPECT_FALSE(win.singlePictograms[2].shown);

    // The size is tested before the index, since the second line does not exist at first. The two
    // texts have 14 and 19 characters, so 100 frames leave ample room.
    for (int i = 0; i < 100 && (win.TypedLines().size() < 2 || win.TypedLines()[1] != lead); ++i) {
        frames.Tick(kFrame);
    }
    ASSERT_EQ(win.TypedLines().size(), 2u);
    EXPECT_FALSE(win.area.shown);  // the lead line is typed, its typewriter ends next frame
    frames.Tick(kFrame);
    EXPECT_TRUE(win.area.shown);
    EXPECT_EQ(win.TypedLines().back(), "п");  // the next text starts in the same frame
    TypeAll();
    EXPECT_EQ(ShownOrder(), (std::vector<Kind>{Kind::Line, Kind::Line, Kind::Grid, Kind::Line}));
    EXPECT_EQ(win.TypedLines(), (std::vector<std::string>{"Наземный бой:\n", lead, tail}));
    // Only the presence of the piece numbers in the log is checked, not their place among the text
    // lines.
    EXPECT_NE(std::find(hostLog.begin(), hostLog.end(), ">>>12"), hostLog.end());
    EXPECT_NE(std::find(hostLog.begin(), hostLog.end(), ">>>40"), hostLog.end());
}

TEST_F(WindowResultTest, GridAfterAFinishedLineShowsAtOnce) {
    win.Append("a");
    TypeAll();
    // With no typewriter running, no later end of typing would bring the grid up, so the call has
    // to show it itself.
    win.AppendGrid({Piece(1, "Strong")});
    EXPECT_TRUE(win.area.shown);
    EXPECT_TRUE(win.queue.empty());
    win.Append("b");  // not held up behind a grid nobody would show
    EXPECT_EQ(win.TypedLines().back(), "b");
}

TEST_F(WindowResultTest, ClosingMidReportStopsTypingAndSoundsUntilTheNextBattle) {
    audio.PlaySoundEvent(SoundEvents::TextPrint);
    audio.PlaySoundEvent(SoundEvents::BattleReport);
    win.Append("first line");
    win.Append("second line");
    Frames(3);
    ASSERT_TRUE(win.btnOk.Press());
    EXPECT_TRUE(win.isInterrupt);
    EXPECT_FALSE(audio.soundSource.playing);
    EXPECT_FALSE(audio.soundSource2.playing);
    // One character from Append and three from the frames, so "firs" is what must stay unchanged.
    const auto typed = win.TypedLines();
    Frames(30);
    EXPECT_EQ(win.TypedLines(), typed);  // typing stopped
    EXPECT_FALSE(win.window.shown);      // faded out
    EXPECT_EQ(win.queue.size(), 1u);     // kept until the next battle

    // Neither call may open the window or join the queue while the report is interrupted; the
    // queue still holds just "second line".
    win.Append("late");
    win.AppendGrid({Piece(5, "Strong")});
    EXPECT_FALSE(win.window.shown);
    EXPECT_EQ(win.queue.size(), 1u);

    win.Rezzet();
    EXPECT_TRUE(win.TypedLines().empty());
    EXPECT_TRUE(win.queue.empty());
    win.Append("next battle");
    EXPECT_TRUE(win.window.shown);
    TypeAll();
    EXPECT_EQ(win.TypedLines(), std::vector<std::string>{"next battle"});
}

TEST_F(WindowResultTest, NextBattleRightAfterClosingStillOpens) {
    win.Append("a");
    win.btnOk.Press();
    frames.Tick(kFrame);  // still fading out
    // Lifts the interruption set by the button; without it the next Append would be dropped.
    win.Rezzet();
    win.Append("b");
    Frames(20);
    EXPECT_TRUE(win.window.shown);
    EXPECT_EQ(win.opacity, 1.f);
}

TEST_F(WindowResultTest, RezzetStopsAReportStillTyping) {
    win.Append("old report");
    win.Append("old queued");
    Frames(2);
    // Has to stop the running typewriter as well as empty the queue, or the rest of the old report
    // would be typed among the new lines.
    win.Rezzet();
    win.Append("new");
    TypeAll();
    EXPECT_EQ(win.TypedLines(), std::vector<std::string>{"new"});
}

TEST_F(WindowResultTest, RevisionMovesWithEveryStepOfTheTyping) {
    // A drawing layer reads the window only when its revision moved: each typed character, the
    // end of the typing and the close must move it.
    uint64_t seen = win.Revision();
    // Remembers the revision it has just seen, so each call answers only for the changes since the
    // call before.
    const auto moved = [&] {
        const bool did = win.Revision() != seen;
        seen = win.Revision();
        return did;
    };
    win.Append("ab");
    EXPECT_TRUE(moved());
    frames.Tick(kFrame);  // "ab"
    EXPECT_TRUE(moved());
    ASSERT_TRUE(win.isExecute);
    // The text is the same before and after this frame, so the revision has to move for the end of
    // typing alone.
    frames.Tick(kFrame);  // the typewriter ends
    EXPECT_FALSE(win.isExecute);
    EXPECT_TRUE(moved());
    win.btnOk.Press();
    EXPECT_TRUE(win.isInterrupt);
    EXPECT_TRUE(moved());
}

TEST_F(WindowResultTest, EmptyOrMarkupOnlyTextTypesNothingAndLeavesItsLineFree) {
    for (const std::string text : {"", "<b></b>"}) {
        SCOPED_TRACE(text);
        win.Rezzet();
        audio.PlaySoundEvent(SoundEvents::TextPrint);
        win.Append(text);
        EXPECT_FALSE(win.isExecute);
        EXPECT_FALSE(audio.soundSource.playing);
        EXPECT_TRUE(win.outputLines[0].text.empty());
        win.Append("x");
        EXPECT_EQ(win.outputLines[0].text, "x");
    }
}

TEST_F(WindowResultTest, ZeroDelayShowsEverythingAtOnce) {
    // Without a delay each call completes before it returns, so no ticks are needed and nothing
    // waits in the queue.
    win.delay = 0;
    win.Append("one");
    win.Append(3, true, TokenState::Strong, TokenState::Empty, false, "two");
    win.AppendGrid({Piece(3, "Strong")});
    win.Append("three");
    EXPECT_TRUE(win.queue.empty());
    EXPECT_EQ(win.TypedLines(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(ShownOrder(),
              (std::vector<Kind>{Kind::Line, Kind::Pictogram, Kind::Line, Kind::Grid, Kind::Line}));
}

TEST_F(WindowResultTest, GridOfMoreThanSixPiecesIsRefused) {
    std::vector<TokensInfo> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(Piece(i + 1, "Strong"));
    // The line is still being typed, so a valid grid would be queued. The refusal must reach the
    // caller at once and leave nothing behind.
    win.Append("x");
    EXPECT_EQ(ErrorOf([&] { win.AppendGrid(seven); }), "Количество фишек превышает 6.");
    EXPECT_TRUE(win.queue.empty());
}

class SmallPoolsTest : public WindowResultTest {
  protected:
    // Two text lines, one double pictogram and six single ones for a grid, few enough to run out
    // within a few calls.
    SmallPoolsTest() : WindowResultTest({2, 1, 6}) {}
};

TEST_F(SmallPoolsTest, ExhaustedPoolsRaiseTheirErrors) {
    // Makes each append run inside its call, so the error reaches the caller instead of the error
    // log.
    win.delay = 0;
    win.Append(1, true, TokenState::Strong, TokenState::Half, false, "a");
    EXPECT_EQ(
        ErrorOf([&] { win.Append(2, true, TokenState::Strong, TokenState::Half, false, "b"); }),
        "Закончился пул двойных пиктограмм");
    // Takes the second and last line. The failed picture line before it has used none, or this
    // call would already fail.
    win.Append("c");
    EXPECT_EQ(ErrorOf([&] { win.Append("d"); }), "Закончился пул текстовых строк");
}

TEST_F(SmallPoolsTest, FailingQueuedTaskIsLoggedAndTheReportGoesOn) {
    win.Append(1, true, TokenState::Strong, TokenState::Half, false, "a");
    // This task runs from the queue during a tick, where no caller can catch its error. It goes to
    // the error callback, and "c" must still get its turn.
    win.Append(2, true, TokenState::Strong, TokenState::Half, false, "b");  // no pictogram left
    win.Append("c");
    TypeAll();
    EXPECT_EQ(errors, std::vector<std::string>{"Закончился пул двойных пиктограмм"});
    EXPECT_EQ(win.TypedLines(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(SmallPoolsTest, FailingCallLeavesTheWindowReadyForTheNext) {
    win.Append(1, true, TokenState::Strong, TokenState::Half, false, "a");
    TypeAll();
    EXPECT_THROW(win.Append(2, true, TokenState::Strong, TokenState::Half, false, "b"),
                 ScreenError);
    // A flag left set would make the next append wait in the queue for a typewriter that is not
    // running.
    EXPECT_FALSE(win.isExecute);
    win.Append("c");
    EXPECT_EQ(win.TypedLines().back(), "c");
}

}  // namespace
}  // namespace talver
