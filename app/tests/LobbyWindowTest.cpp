// The lobby screen in the program's window, offscreen: taps and keys go to the QML items as the
// window delivers them, and the lobby's view model and its scripted services tell what they
// did: creating a lobby as either side and cancelling the wait, joining a listed lobby (and the
// version check of one of another version), deleting a saved game with the question answered
// no and yes, continuing a saved game, a failure on the error line, the quit button, holding
// Space for the direct panel and its address field; and which lobby buttons a press can reach
// while panels are hidden or covered.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/harness/LobbyAutoStart.h"
#include "app/harness/ScriptedLobby.h"
#include "app/harness/WindowHands.h"
#include "app/window/AppWindow.h"
#include "app/window/LobbyView.h"
#include "core/device/Device.h"
#include "core/device/PlayerInput.h"
#include "core/platform/InMemoryNetwork.h"
#include "core/session/ScriptedServices.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

using Op = ScriptedServices::Op;

// The first visible item under `root` whose objectName, or else whose text, is `name`.
QQuickItem* FindItem(QQuickItem* root, const QString& name, bool byText = false) {
    // isVisible() is also false under a hidden parent, so a hidden branch is dropped whole and a
    // null result means "not shown" as much as "not there". Tests rely on this to check that
    // something has disappeared.
    if (!root || !root->isVisible()) return nullptr;
    // An item without a text property yields an empty string, as does one without an objectName,
    // so an empty name would match the first such item.
    const QString key = byText ? root->property("text").toString() : root->objectName();
    if (key == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = FindItem(child, name, byText)) return found;
    }
    return nullptr;
}

// Tests act on the window through Tap and QTest keys, then read the outcome from the device's
// lobby screen and from the calls the scripted services recorded, rather than from the QML alone.
class LobbyWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lobby_ = std::make_unique<ScriptedLobby>(dir_.Path() + "device", "Игрок",
                                                 ScriptedLobby::SampleSavedGames());
        window_ = std::make_unique<AppWindow>(QSize(2340, 1080), 1.0, false);
        // A failed assertion in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(window_->Ok());
        window_->Model().SetDevice(&lobby_->Dev());
        window_->Window().show();
        window_->Window().requestActivate();
        // Key events need an active window, so the tests that type depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_->Window()));
        lobby_->EnterLobby();
        Advance(500);
    }
    void TearDown() override {
        // The model drops its pointer to the device first, then the window goes, and the device
        // goes last; the reverse order would leave the model pointing at a destroyed device.
        if (window_) window_->Model().SetDevice(nullptr);
        window_.reset();
        lobby_.reset();
    }

    // Virtual time passes on the device, then the window reads it and lays itself out.
    void Advance(double ms) {
        lobby_->Advance(ms);
        // The sync has to follow the device's step, or the items would show the state from before
        // it.
        window_->Driver().SyncNow();
        QCoreApplication::processEvents();
        window_->Window().grabWindow();  // polishes the views: their delegates are made
    }
    QQuickItem* Item(const QString& name, bool byText = false) {
        return FindItem(window_->Window().contentItem(), name, byText);
    }
    // A tap in the middle of the visible item; false when no such item is shown.
    bool Tap(const QString& name, bool byText = false) {
        QQuickItem* item = Item(name, byText);
        if (!item) return false;
        // mapToScene applies the scale and position of the parents, so the point is right for
        // items nested in scaled panels too.
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // The click goes to the window at a point, not to the item, so an item lying on top
        // receives it. True from Tap therefore means that the item was visible, not that it got
        // the press.
        QTest::mouseClick(&window_->Window(), Qt::LeftButton, {}, at.toPoint());
        Advance(100);
        return true;
    }
    ScreenLobby& Screen() { return lobby_->Dev().lobby; }
    ScriptedServices& Services() { return lobby_->Services(); }

    test::TempDir dir_;  // outlives the device
    std::unique_ptr<ScriptedLobby> lobby_;
    std::unique_ptr<AppWindow> window_;
};

// Both sides run on the same lobby, one after the other, so the second round also proves that a
// cancelled wait leaves the lobby usable.
TEST_F(LobbyWindowTest, CreatingAsEitherSideWaitsUntilTheWaitIsCancelled) {
    const std::pair<const char*, const char*> sides[] = {{"btnCreateLobbyRKKA", "РККА"},
                                                         {"btnCreateLobbyGermany", "вермахт"}};
    // Running total of lobbies created: the counts of the services add up over the rounds, 1 after
    // the first side and 2 after the second.
    std::size_t created = 0;
    for (const auto& [button, player] : sides) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(Tap(button));
        Advance(300);
        // The increment happens here, once per round; the later checks in the round compare with
        // the new total.
        ASSERT_EQ(Services().Count(Op::CreateLobby), ++created);
        // back() is this round's lobby only because the count above has just grown.
        EXPECT_EQ(Services().SharedStore()->lobbies.back().data.at("Player").value, player);
        EXPECT_TRUE(Screen().panWait.shown);
        EXPECT_NE(Screen().txtGameDate.text.find("Дата создания игры: "), std::string::npos);
        // The waiting panel covers the lobby: a second create does nothing.
        ASSERT_TRUE(Tap(button));
        // The button is still visible under the panel, so Tap found it and clicked; the unchanged
        // count shows that the click was stopped.
        EXPECT_EQ(Services().Count(Op::CreateLobby), created);
        ASSERT_TRUE(Tap("btnCancelLobby"));
        EXPECT_FALSE(Screen().panWait.shown);
        // Time for the deletion to reach the services before the next side creates its lobby.
        Advance(2000);
        EXPECT_EQ(Services().Count(Op::DeleteLobby), created);
        EXPECT_FALSE(Item("btnCancelLobby"));
    }
}

TEST_F(LobbyWindowTest, TappingAnEntryJoinsItsLobbyAndTheCancelButtonComesLater) {
    // Entry numbers start at 0 while the sample lobby's id ends in 1, so joinEntry0 belongs to
    // lobby-other-1.
    ASSERT_TRUE(Screen().joinButtons[0].entry.shown);
    ASSERT_TRUE(Tap("joinEntry0"));
    ASSERT_EQ(Services().Count(Op::JoinLobby), 1u);
    // The count above is exactly 1, so the check inside runs once.
    for (const auto& call : Services().Calls()) {
        if (call.op == Op::JoinLobby) {
            EXPECT_EQ(call.subject, "lobby-other-1");
        }
    }
    EXPECT_TRUE(Screen().panWait.shown);
    EXPECT_FALSE(Screen().btnCancelLobby.shown);
    EXPECT_FALSE(Item("btnCancelLobby")) << "hidden for the first seconds of a join";
    // CANCEL_DELAY is in seconds and Advance takes milliseconds; the extra 100 steps past the
    // limit instead of landing on it.
    Advance(ScreenLobby::CANCEL_DELAY * 1000 + 100);
    EXPECT_TRUE(Screen().btnCancelLobby.shown);
    ASSERT_TRUE(Tap("btnCancelLobby"));
    EXPECT_FALSE(Screen().panWait.shown);
}

TEST_F(LobbyWindowTest, AnEntryOfAnotherVersionOpensTheVersionMessageOnly) {
    // The entry is looked up by its version, so the order of the sample lobbies may change; -1
    // means that none was listed.
    int other = -1;
    for (std::size_t i = 0; i < Screen().joinButtons.size(); ++i) {
        const LobbyButton& b = Screen().joinButtons[i];
        if (b.entry.shown && b.version == "0.9") other = static_cast<int>(i);
    }
    ASSERT_GE(other, 0);
    ASSERT_TRUE(Tap("joinEntry" + QString::number(other)));
    Advance(300);
    EXPECT_TRUE(lobby_->Dev().dialog.window.shown);
    EXPECT_NE(lobby_->Dev().dialog.outputText.text.find("не совпадает с версией игрока"),
              std::string::npos);
    // The count covers the whole test, so no join was attempted even before the message opened.
    EXPECT_EQ(Services().Count(Op::JoinLobby), 0u);
    EXPECT_FALSE(Screen().panWait.shown);
    // The dialog's buttons are found by their caption, since no object name is used for them here.
    ASSERT_TRUE(Tap("OK", true));
    Advance(300);
    EXPECT_FALSE(lobby_->Dev().dialog.window.shown);
}

TEST_F(LobbyWindowTest, DeletingASavedGameAsksFirstAndNoKeepsIt) {
    ASSERT_TRUE(Tap("btnLoadShow"));
    ASSERT_TRUE(Screen().panLoad.shown);
    ASSERT_TRUE(Screen().loadButtons[0].holder.shown);
    // The same list the fixture gave to the scripted lobby, so its entries are the file names to
    // look for in the device's folder.
    const auto saved = ScriptedLobby::SampleSavedGames();
    // Counts the sample files that still exist; each check adds 0 or 1. Looking at the disk
    // catches a row that is hidden while its file stays, or the reverse.
    auto onDisk = [&] {
        int n = 0;
        for (const std::string& f : saved)
            n += std::filesystem::exists(dir_.Path() + "device/" + f);
        return n;
    };
    ASSERT_EQ(onDisk(), 3);
    ASSERT_TRUE(Tap("deleteButton0"));
    Advance(300);
    ASSERT_TRUE(lobby_->Dev().dialog.window.shown);
    EXPECT_NE(lobby_->Dev().dialog.outputText.text.find("Удалить сохранённую игру от"),
              std::string::npos);
    ASSERT_TRUE(Tap("Нет", true));
    Advance(300);
    EXPECT_FALSE(lobby_->Dev().dialog.window.shown);
    // "No" must leave both the files and the row as they were; the same button is then pressed
    // again for "yes".
    EXPECT_EQ(onDisk(), 3);
    EXPECT_TRUE(Screen().loadButtons[0].holder.shown);
    EXPECT_TRUE(Item("loadEntry0"));

    ASSERT_TRUE(Tap("deleteButton0"));
    Advance(300);
    ASSERT_TRUE(Tap("Да", true));
    Advance(300);
    EXPECT_EQ(onDisk(), 2);
    // The deleted row is hidden and the next one keeps its number: loadEntry1 is still found, not
    // renumbered to loadEntry0.
    EXPECT_FALSE(Screen().loadButtons[0].holder.shown);
    EXPECT_FALSE(Item("loadEntry0"));
    EXPECT_TRUE(Item("loadEntry1"));
}

TEST_F(LobbyWindowTest, TappingASavedGameContinuesItAsHost) {
    ASSERT_TRUE(Tap("btnLoadShow"));
    // A reference to the live row, so its time and side are read at the checks below, after the
    // tap.
    const LobbyButton& row = Screen().loadButtons[1];
    ASSERT_TRUE(row.holder.shown);
    ASSERT_TRUE(Tap("loadEntry1"));
    Advance(300);
    ASSERT_EQ(Services().Count(Op::CreateLobby), 1u);
    const LobbyRecord& opened = Services().SharedStore()->lobbies.back();
    // A continued game's lobby takes its name from the time of the save, and its data carry the
    // continue flag and the side stored in the row.
    EXPECT_EQ(opened.name, NetConnection::DateText(row.dataTime));
    EXPECT_EQ(opened.data.at("IsContinue").value, "1");
    EXPECT_EQ(opened.data.at("Player").value, row.isRKKA ? "РККА" : "вермахт");
    EXPECT_TRUE(Screen().panWait.shown);
    EXPECT_TRUE(Item("btnCancelLobby"));
}

TEST_F(LobbyWindowTest, TheErrorLineShowsASessionFailureForItsTime) {
    // Scripted before the tap, because it applies to the next CreateLobby call.
    Services().FailNext(Op::CreateLobby, {503, "Сервис недоступен"});
    ASSERT_TRUE(Tap("btnCreateLobbyGermany"));
    Advance(300);
    EXPECT_FALSE(Screen().panWait.shown) << "the failure ends the wait";
    QQuickItem* line = Item("txtError");
    ASSERT_TRUE(line);
    // Only a part is compared, so the line may put its own words around the service's message.
    EXPECT_NE(Screen().txtError.text.find("Сервис недоступен"), std::string::npos);
    // TEXT_DURATION is in seconds. Once it is over the text is emptied and the item is hidden with
    // it.
    Advance(ScreenLobby::TEXT_DURATION * 1000 + 100);
    EXPECT_EQ(Screen().txtError.text, "");
    EXPECT_FALSE(Item("txtError"));
}

TEST_F(LobbyWindowTest, TheQuitButtonClosesTheProgramEvenWhileWaiting) {
    ASSERT_TRUE(Tap("btnCreateLobbyRKKA"));
    ASSERT_TRUE(Screen().panWait.shown);
    // Unlike the create button, this one must still take a click while the waiting panel is shown.
    ASSERT_TRUE(Tap("btnQuit"));
    // The device records the closing in a flag, so the test process itself goes on.
    EXPECT_TRUE(lobby_->Dev().closed);
}

TEST_F(LobbyWindowTest, HoldingSpaceShowsTheDirectPanelWithItsAddress) {
    // A press without a release: Space counts as held until the keyRelease below.
    QTest::keyPress(&window_->Window(), Qt::Key_Space);
    Advance(100);
    EXPECT_TRUE(Screen().spaceHeld);
    EXPECT_TRUE(Screen().panDirect.shown);
    EXPECT_FALSE(Screen().panLobby.shown);
    QTest::keyRelease(&window_->Window(), Qt::Key_Space);
    Advance(100);
    EXPECT_FALSE(Screen().spaceHeld);
    EXPECT_TRUE(Screen().panDirect.shown) << "it stays until the lobby opens again";

    QQuickItem* address = Item("directAddress");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->property("text").toString().toStdString(), "127.0.0.1:7777");
    // The tap gives the field the keyboard focus, without which the keys below would go elsewhere.
    ASSERT_TRUE(Tap("directAddress"));
    QTest::keyClick(&window_->Window(), Qt::Key_End);
    // The default text is 14 characters long, 9 for the host, 1 for the colon and 4 for the port,
    // so 14 backspaces from the end empty the field. A longer default needs a higher count.
    for (int i = 0; i < 14; ++i) QTest::keyClick(&window_->Window(), Qt::Key_Backspace);
    // The window reads the device between the keys, as it does every frame.
    for (char c : std::string("10.0.0.7:7100")) {
        QTest::keyClick(&window_->Window(), c);
        // Syncing after each character checks that the text coming back from the device does not
        // overwrite or disturb the typing.
        Advance(20);
    }
    EXPECT_EQ(address->property("text").toString().toStdString(), "10.0.0.7:7100");
    Advance(100);
    // The one field is split at the colon and stored under two keys, host and port.
    EXPECT_EQ(lobby_->Dev().settings.GetOr(NetConnection::DIRECT_ADDRESS_KEY, ""), "10.0.0.7");
    EXPECT_EQ(lobby_->Dev().settings.GetOr(NetConnection::DIRECT_PORT_KEY, ""), "7100");
    // The device is the client's end of its link: it joins the typed address.
    ASSERT_TRUE(Tap("btnDirectClientGermany"));
    // The cast is unchecked and holds only while the scripted device runs on the in-memory network
    // layer.
    auto& layer = static_cast<InMemoryNetworkLayer&>(lobby_->Dev().net);
    EXPECT_TRUE(layer.IsRunning()) << Screen().txtError.text;
    EXPECT_FALSE(layer.IsHost());
    EXPECT_EQ(layer.address, "10.0.0.7");
    EXPECT_EQ(layer.port, 7100);
}

// The scripted lobby start clicks the lobby's items in the window, each press counted as the
// window's input: the create tab and the side's button, or the first listed entry. Under the
// waiting panel the window's hands reach nothing.
TEST_F(LobbyWindowTest, TheScriptedStartClicksTheLobbyThroughTheWindow) {
    using Mode = LobbyAutoStart::Mode;
    struct Case {
        Mode mode;
        Op op;
        const char* player;  // the side of the lobby created; nullptr for a join
    };
    // The join comes last because its cancel button stays hidden for the first seconds, so that
    // row leaves the waiting panel open; a row after it would start covered.
    const Case cases[] = {{Mode::CreateRkka, Op::CreateLobby, "РККА"},
                          {Mode::CreateGermany, Op::CreateLobby, "вермахт"},
                          {Mode::JoinFirst, Op::JoinLobby, nullptr}};
    WindowHands hands(window_->Window(), window_->Model());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Calls and inputs add up over the rows, so each row compares with the numbers from before
        // its own start.
        const auto calls = Services().Count(c.op);
        const auto inputs = window_->Model().Inputs();
        LobbyAutoStart start(window_->Model(), hands, c.mode, false);
        // At most ten frames of 50 ms: a start that never finishes fails the assertion below
        // instead of hanging the test.
        for (int frame = 0; frame < 10 && !start.Done(); ++frame) Advance(50);
        ASSERT_TRUE(start.Done());
        // Done is not enough by itself; a start that gave up is checked for separately.
        EXPECT_FALSE(start.GaveUp());
        Advance(300);
        EXPECT_EQ(Services().Count(c.op), calls + 1);
        EXPECT_GT(window_->Model().Inputs(), inputs) << "the presses came through the window";
        EXPECT_TRUE(Screen().panWait.shown);
        if (c.player) {
            EXPECT_EQ(Services().SharedStore()->lobbies.back().data.at("Player").value, c.player);
        }
        EXPECT_FALSE(hands.PressLobby(lobby_->Dev(), "btnCreateShow")) << "under the wait";
        EXPECT_FALSE(hands.TapLobbyEntry(lobby_->Dev(), 0)) << "under the wait";
        if (c.mode != Mode::JoinFirst) {
            ASSERT_TRUE(hands.PressLobby(lobby_->Dev(), "btnCancelLobby"));
            // Lets the cancelled lobby be cleaned up before the next row starts.
            Advance(2000);
        }
    }
    EXPECT_FALSE(hands.TapLobbyEntry(lobby_->Dev(), 99));
}

// Which presses reach a lobby button, by the panels shown.
TEST_F(LobbyWindowTest, PressesReachOnlyTheButtonsOfShownUncoveredPanels) {
    // These presses go straight to the device through PlayerInput, without the window, so the rule
    // about panels is tested apart from the QML items.
    Device& d = lobby_->Dev();
    struct Case {
        const char* what;
        // The panels to bring up before the press; with none of them set the lobby stands as it
        // opens.
        bool wait, direct, load;
        const char* button;
        bool reaches;
    };
    const Case cases[] = {
        {"create tab", false, false, false, "btnCreateShow", true},
        {"create on its panel", false, false, false, "btnCreateLobbyRKKA", true},
        {"create with the saved games shown", false, false, true, "btnCreateLobbyGermany", false},
        {"create under the waiting panel", true, false, false, "btnCreateLobbyRKKA", false},
        {"cancel without the waiting panel", false, false, false, "btnCancelLobby", false},
        {"direct without its panel", false, false, false, "btnDirectClientRKKA", false},
        {"saved tab under the waiting panel", true, false, false, "btnLoadShow", false},
        {"direct on its panel", false, true, false, "btnDirectClientGermany", true},
        {"tab with the direct panel shown", false, true, false, "btnLoadShow", false},
        {"an unknown button", false, false, false, "btnPass", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reopening the lobby undoes the panels of the row before; the direct panel in particular
        // stays up until then.
        d.lobby.Open(true);
        Advance(100);
        if (c.load) d.lobby.ShowLoadPanel();
        if (c.direct) {
            // Space is let go before the press, since the panel outlasts the key.
            PlayerInput::HoldSpace(d, true);
            Advance(50);
            PlayerInput::HoldSpace(d, false);
        }
        // Also called with false, which hides a waiting panel left by an earlier row's successful
        // create.
        d.lobby.panWait.Show(c.wait);
        const auto before = Services().Calls().size();
        EXPECT_EQ(PlayerInput::PressLobby(d, c.button), c.reaches);
        if (!c.reaches) {
            // A press that does not reach its button must leave no trace in the services either.
            EXPECT_EQ(Services().Calls().size(), before);
        }
        // The direct button may have started the network, so it is stopped before the next row.
        d.net.Shutdown();
    }
    // Indexes outside the list are refused with false.
    EXPECT_FALSE(PlayerInput::TapLobbyEntry(d, -1));
    EXPECT_FALSE(PlayerInput::TapSavedGame(d, 0)) << "the saved games are not shown";
    EXPECT_FALSE(PlayerInput::DeleteSavedGame(d, 99));
}

// Captions cut into the cells of their grid, padded to the longest line.
TEST(LobbyViewCells, CaptionsAreCutAtTheirTabsIntoLinesOfEqualLength) {
    struct Case {
        const char* caption;
        QStringList cells;
        int columns, lines;
    };
    // A run of tabs counts as one separator, and the cells come line by line, columns times lines
    // of them. In "a\tb\nc" the longest line has 2 cells, so the second is padded to "c" and an
    // empty one: 2 by 2, 4 cells. An empty caption still gives one empty cell.
    const Case cases[] = {
        {"05.04.2023 16:00:00\t\t\t123 Анна\nверсия игрока: 1.0\t\t\tприсоединиться",
         {"05.04.2023 16:00:00", "123 Анна", "версия игрока: 1.0", "присоединиться"},
         2,
         2},
        {"Продолжить игру от X\t\tверсия игрока: 1.0\t\tсторона",
         {"Продолжить игру от X", "версия игрока: 1.0", "сторона"},
         3,
         1},
        {"a\tb\nc", {"a", "b", "c", ""}, 2, 2},
        {"", {""}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Both are filled in by Cells; starting from 0 makes a value left unset fail.
        int columns = 0, lines = 0;
        const QVariantList cells = LobbyView::Cells(c.caption, columns, lines);
        QStringList texts;
        for (const QVariant& v : cells) texts.push_back(v.toString());
        EXPECT_EQ(texts, c.cells);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(lines, c.lines);
    }
}

// The name screen before the lobby: the name field has the keys at once and Enter goes on, as
// the button does.
TEST(NameWindowTest, TheNameFieldHasTheKeysAndEnterGoesOn) {
    test::TempDir dir;
    // No saved games, and no EnterLobby as in the fixture, so the device still stands on the name
    // screen.
    ScriptedLobby lobby(dir.Path() + "device", "Игрок", {});
    AppWindow window(QSize(2340, 1080), 1.0, false);
    ASSERT_TRUE(window.Ok());
    window.Model().SetDevice(&lobby.Dev());
    window.Window().show();
    window.Window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.Window()));
    window.Driver().SyncNow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(lobby.Dev().screenName.screen.shown);
    QQuickItem* focused = window.Window().activeFocusItem();
    ASSERT_NE(focused, nullptr);
    // Nothing has been tapped yet, so the focus has to come from the screen itself.
    EXPECT_EQ(focused->objectName(), "nameInput");
    QTest::keyClick(&window.Window(), Qt::Key_A);
    window.Driver().SyncNow();
    // The typed letter is a Latin "a" behind a Cyrillic name, so the two halves of the expected
    // text are in different alphabets. It also shows that the cursor starts at the end.
    EXPECT_EQ(lobby.Dev().screenName.inputField.text, "Игрокa");
    QTest::keyClick(&window.Window(), Qt::Key_Return);
    // Only the device's state is checked from here on, so the window is not synced again.
    lobby.Advance(100);
    EXPECT_FALSE(lobby.Dev().screenName.screen.shown);
    EXPECT_TRUE(lobby.Dev().lobby.screen.shown);
    window.Model().SetDevice(nullptr);
}

}  // namespace
}  // namespace talver
