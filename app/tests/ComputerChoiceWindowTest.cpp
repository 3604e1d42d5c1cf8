// The lobby's choice of a match against the computer in the program's window, offscreen: the
// button opens it over the lobby, taps pick the side and the level, and the start or the
// continuation asks the program for the match with them; a tap beside the panel closes it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/harness/ScriptedLobby.h"
#include "app/window/AppWindow.h"
#include "core/device/Device.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

QQuickItem* FindItem(QQuickItem* root, const QString& name) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = FindItem(child, name)) return found;
    }
    return nullptr;
}

class ComputerChoiceWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lobby_ = std::make_unique<ScriptedLobby>(dir_.Path() + "device", "Игрок",
                                                 ScriptedLobby::SampleSavedGames());
        window_ = std::make_unique<AppWindow>(QSize(2340, 1080), 1.0, false);
        ASSERT_TRUE(window_->Ok());
        window_->Model().SetDevice(&lobby_->Dev());
        window_->Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_->Window()));
        lobby_->EnterLobby();
        Advance();
    }
    void TearDown() override {
        if (window_) window_->Model().SetDevice(nullptr);
        window_.reset();
        lobby_.reset();
    }
    void Advance() {
        lobby_->Advance(100);
        window_->Driver().SyncNow();
        QCoreApplication::processEvents();
        window_->Window().grabWindow();
    }
    // A tap at a point of the window, or in the middle of a shown item (false when none is).
    void TapAt(QPointF at) {
        QTest::mouseClick(&window_->Window(), Qt::LeftButton, {}, at.toPoint());
        Advance();
    }
    bool Tap(const QString& name) {
        QQuickItem* item = FindItem(window_->Window().contentItem(), name);
        if (!item) return false;
        TapAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
        return true;
    }
    ComputerChoice& Choice() { return window_->VsComputer(); }

    test::TempDir dir_;
    std::unique_ptr<ScriptedLobby> lobby_;
    std::unique_ptr<AppWindow> window_;
};

TEST_F(ComputerChoiceWindowTest, TapsChooseSideAndLevelAndStartTheMatch) {
    QSignalSpy started(&Choice(), &ComputerChoice::startAsked);
    EXPECT_FALSE(Tap("btnComputerStart")) << "the choice is closed at first";
    ASSERT_TRUE(Tap("btnComputer"));
    EXPECT_TRUE(Choice().Shown());
    // The choice covers the lobby: a tap on a lobby button under it does nothing.
    ASSERT_TRUE(Tap("btnCreateLobbyRKKA"));
    EXPECT_FALSE(lobby_->Dev().lobby.panWait.shown) << "no lobby was created";
    EXPECT_TRUE(Choice().Shown());
    // Side and level by their buttons, each tap once.
    const struct {
        const char* button;
        bool rkka;
        int level;
    } taps[] = {{"btnComputerSideGermany", false, 2},
                {"btnComputerLevel3", false, 3},
                {"btnComputerLevel1", false, 1},
                {"btnComputerSideRKKA", true, 1},
                {"btnComputerLevel2", true, 2}};
    for (const auto& t : taps) {
        SCOPED_TRACE(t.button);
        ASSERT_TRUE(Tap(t.button));
        EXPECT_EQ(Choice().Rkka(), t.rkka);
        EXPECT_EQ(Choice().Level(), t.level);
    }
    ASSERT_TRUE(Tap("btnComputerStart"));
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toBool(), true);
    EXPECT_EQ(started.at(0).at(1).toInt(), 2);
    EXPECT_FALSE(Choice().Shown());
    EXPECT_TRUE(FindItem(window_->Window().contentItem(), "btnComputer"));
}

TEST_F(ComputerChoiceWindowTest, ContinueAsksForTheSavedMatchAndATapBesideCloses) {
    QSignalSpy continued(&Choice(), &ComputerChoice::continueAsked);
    ASSERT_TRUE(Tap("btnComputer"));
    ASSERT_TRUE(Tap("btnComputerLevel3"));
    ASSERT_TRUE(Tap("btnComputerContinue"));
    ASSERT_EQ(continued.count(), 1);
    EXPECT_EQ(continued.at(0).at(0).toInt(), 3);
    // Opened again, a tap on the dimmed lobby beside the panel closes it without a match.
    ASSERT_TRUE(Tap("btnComputer"));
    TapAt(QPointF(20, 20));
    EXPECT_FALSE(Choice().Shown());
    EXPECT_EQ(continued.count(), 1);
}

}  // namespace
}  // namespace talver
