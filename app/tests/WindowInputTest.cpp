// The input paths through the whole window, offscreen and on X: clicks, drags, taps, the wheel and
// keys go to the window as a finger or a mouse would deliver them, and the view models show their
// effect. The match is brought to the state each path needs by the self-play bots, then the
// path is taken through the window (WindowHands) and through the window's own event delivery.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <set>

#include "app/harness/WindowHands.h"
#include "app/map/MapItem.h"
#include "app/map/ReportPieceItem.h"
#include "app/window/AppWindow.h"
#include "core/device/Bot.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/platform/ISettings.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

constexpr int kMaxBotSteps = 20000;

class WindowInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window_.Ok());
        // Active, as a player's window is: the scale keys are the window's shortcuts, and on X
        // without a window manager a window is shown without the keyboard focus.
        window_.Window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_.Window()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_.Window()));
        // Every screen built now, as after the first frame.
        window_.Window().setProperty("started", true);
        ASSERT_NE(window_.Window().findChild<MapItem*>("map"), nullptr);
        PairOptions options;
        options.dataDir = dir_.Path() + "pair";
        pair_ = std::make_unique<DevicePair>(options);
        // Both devices' map views have the window's size, as on two phones of that size.
        for (Device* d : {&pair_->Host(), &pair_->Client()}) Map().ConfigureView(*d);
        pair_->Start();
        Show(Acting());
    }
    void TearDown() override { window_.Model().SetDevice(nullptr); }

    Device& Acting() { return pair_->BySide(pair_->Host().game.ActiveSide); }
    Device& Other(Device& d) { return &d == &pair_->Host() ? pair_->Client() : pair_->Host(); }
    MapItem& Map() { return *window_.Window().findChild<MapItem*>("map"); }

    // The piece the chip of that name draws: the token of its counter picture, 0 when the chip
    // is not shown or draws none.
    int ChipPiece(const QString& name) {
        QQuickItem* chip = Find(window_.Window().contentItem(), name);
        if (!chip || !chip->isVisible()) return 0;
        for (QQuickItem* child : chip->childItems()) {
            if (auto* face = qobject_cast<ReportPieceItem*>(child)) return face->Token();
        }
        return 0;
    }
    static QQuickItem* Find(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = Find(child, name)) return found;
        }
        return nullptr;
    }

    // Shows the device in the window, laid out for its size.
    void Show(Device& d) {
        window_.Model().SetDevice(&d);
        Map().ConfigureView(d);
        window_.Driver().SyncNow();
    }
    void Advance(double ms) {
        pair_->Advance(ms);
        window_.Driver().SyncNow();
    }
    // Lets both bots play, through PlayerInput, until `reached` holds for one of the devices
    // with its screen open to input (no shade, no dialog), checked before each action; that
    // device is returned, shown in the window.
    Device* PlayUntil(const std::function<bool(Device&)>& reached) {
        BotStyle style;
        Bot host(pair_->Host(), 21, style), client(pair_->Client(), 22, style);
        for (int step = 0; step < kMaxBotSteps; ++step) {
            for (Device* d : {&pair_->Host(), &pair_->Client()}) {
                if (!PlayerInput::Shaded(*d) && d->screenMain.screen.shown &&
                    !d->dialog.window.shown && reached(*d)) {
                    Show(*d);
                    return d;
                }
            }
            if (host.Act().empty() && client.Act().empty()) {
                pair_->Advance(100);
            } else {
                pair_->Settle();
            }
        }
        return nullptr;
    }
    void SendToWindow(QEvent& event) { QCoreApplication::sendEvent(&window_.Window(), &event); }

    test::TempDir dir_;  // outlives the devices
    std::unique_ptr<DevicePair> pair_;
    AppWindow window_{QSize(2340, 1080), 1.0, false};
    WindowHands hands_{window_.Window(), window_.Model()};
};

TEST_F(WindowInputTest, ButtonsTakeClicksOnlyWhereShownAndPassHandsTheTurnOver) {
    Device& d = Acting();
    const Side before = d.game.ActiveSide;
    EXPECT_FALSE(hands_.Press(d, "btnGo")) << "a hidden button takes no click";
    EXPECT_FALSE(hands_.Press(d, "btnNoSuchButton"));
    ASSERT_TRUE(hands_.Press(d, "btnPass"));
    pair_->Settle();
    EXPECT_NE(d.game.ActiveSide, before);
    EXPECT_EQ(Other(d).game.ActiveSide, d.game.ActiveSide);
    // Now the shade covers this device's map and buttons: a click there reaches nothing.
    window_.Driver().SyncNow();
    EXPECT_TRUE(window_.Model().Hud().value("fog").toBool());
    EXPECT_FALSE(hands_.Press(d, "btnPass"));
}

TEST_F(WindowInputTest, TheHeaderTellsWhoMovesAndAFirstMatchHintGoesAtOneTap) {
    InMemorySettings settings;
    window_.Hints().SetStore(&settings);
    window_.Hints().SetEnabled(true);
    Device& d = Acting();
    Show(d);
    QQuickItem* root = window_.Window().contentItem();
    QQuickItem* card = Find(root, "hintCard");
    QQuickItem* status = Find(root, "statusText");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), "Ваш ход: передвижение");
    EXPECT_TRUE(card->isVisible()) << "the first movement phase opens its hint";
    const QPointF middle = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    QTest::mouseClick(&window_.Window(), Qt::LeftButton, {}, middle.toPoint());
    window_.Driver().SyncNow();
    EXPECT_FALSE(card->isVisible()) << "one tap puts the hint away";
    EXPECT_EQ(settings.Get(HintSetting::KEY), "movement");

    Show(Other(d));
    EXPECT_EQ(status->property("text").toString(), "Ход противника: передвижение");
    EXPECT_FALSE(card->isVisible()) << "no hint while the other player moves";
    window_.Hints().SetEnabled(false);
    window_.Hints().SetStore(nullptr);
}

TEST_F(WindowInputTest, TheAviationPanelFoldsAtATapOnItsTitleAndFreesTheMap) {
    Device* d = PlayUntil([](Device& dev) {
        const Game& g = dev.game;
        if (g.Phase != Phases::PrepareDefender && g.Phase != Phases::PrepareAggressor) return false;
        if (g.ActiveSide != g.Player_OnPC() || !dev.screenMain.panAvia.shown) return false;
        for (const auto& chip : dev.screenMain.drags) {
            if (chip->chip.shown && chip->inPanel) return true;
        }
        return false;
    });
    ASSERT_NE(d, nullptr) << "no preparation with aircraft at hand came up";
    int id = 0;
    for (const auto& chip : d->screenMain.drags) {
        if (chip->chip.shown && chip->inPanel) id = chip->Id;
    }
    const QString chip = "avia_" + QString::number(id);
    QQuickItem* title = Find(window_.Window().contentItem(), "aviaTitle");
    ASSERT_NE(title, nullptr);
    const auto tapTitle = [&] {
        window_.Window().grabWindow();  // the rows laid out, as before a frame
        const QPointF middle = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
        QTest::mouseClick(&window_.Window(), Qt::LeftButton, {}, middle.toPoint());
        window_.Driver().SyncNow();
    };
    const auto chipShown = [&] {
        QQuickItem* item = Find(window_.Window().contentItem(), chip);
        return item && item->isVisible();
    };
    ASSERT_TRUE(chipShown());
    const qreal open = Map().property("insetBottom").toReal();
    tapTitle();
    EXPECT_FALSE(chipShown()) << "folded, the panel shows no chip";
    EXPECT_LT(Map().property("insetBottom").toReal(), open) << "and covers less of the map";
    tapTitle();
    EXPECT_TRUE(chipShown()) << "open again, the chip is back";
    EXPECT_EQ(Map().property("insetBottom").toReal(), open);
}

TEST_F(WindowInputTest, DialogAnswersRunTheirActionsAndHideTheDialog) {
    Device& d = Acting();
    for (const bool yes : {false, true}) {
        bool gotYes = false, gotNo = false;
        d.dialog.Open(
            "Вопрос?", true, [&] { gotYes = true; }, [&] { gotNo = true; });
        Advance(300);
        ASSERT_TRUE(window_.Model().Dialog().value("shown").toBool());
        EXPECT_TRUE(window_.Model().Dialog().value("hasNo").toBool());
        // While the dialog is up, its backdrop takes the clicks meant for the screen below.
        EXPECT_FALSE(hands_.Press(d, "btnPass")) << (yes ? "yes" : "no");
        ASSERT_TRUE(hands_.Answer(d, yes));
        Advance(500);
        EXPECT_EQ(gotYes, yes);
        EXPECT_EQ(gotNo, !yes);
        EXPECT_FALSE(window_.Model().Dialog().value("shown").toBool());
    }
    // A message has no "no" button.
    d.dialog.Open("Сообщение", false, nullptr, nullptr);
    Advance(300);
    EXPECT_FALSE(hands_.Answer(d, false));
    EXPECT_TRUE(hands_.Answer(d, true));
}

TEST_F(WindowInputTest, PieceFarAwayIsReachedByPanningThenMovedByATapOnALitHex) {
    Device& d = Acting();
    Game& g = d.game;
    // The own piece farthest from the middle of the view at the start.
    const QPointF middle(Map().width() / 2, Map().height() / 2);
    Token* far = nullptr;
    qreal farthest = 0;
    for (auto& [id, token] : g.Tokens) {
        if (token->Side() != g.Player_OnPC() || token->IsAvia || token->HexId < 0) continue;
        const Vector2 at = ToVector2(d.screenMain.Piece(id)->position);
        const qreal dist = QLineF(middle, Map().MapToItem().map(QPointF(at.x, at.y))).length();
        if (dist > farthest) {
            farthest = dist;
            far = token;
        }
    }
    ASSERT_NE(far, nullptr);
    ASSERT_GT(farthest, Map().height()) << "the piece should start out of view";
    const Vector2 view = d.screenMain.map.content.AnchoredPosition();
    ASSERT_TRUE(hands_.TapToken(d, far->Id));
    EXPECT_NE(d.screenMain.map.content.AnchoredPosition(), view) << "the map was panned";
    int lit = -1;
    for (Hex* cell : g.Hexes) {
        if (cell->RouteLength > 0 && cell->Token == 0) lit = cell->Index;
    }
    ASSERT_GE(lit, 0) << "the tap through the window lit no route";
    ASSERT_TRUE(hands_.TapHex(d, lit));
    pair_->Settle();
    EXPECT_EQ(far->HexId, lit);
    EXPECT_EQ(Other(d).game.Tokens.at(far->Id)->HexId, lit);
}

TEST_F(WindowInputTest, AircraftChipDraggedOntoTheBattleAreaLeavesThePanel) {
    Device* d = PlayUntil([](Device& dev) {
        const Game& g = dev.game;
        if (g.Phase != Phases::PrepareDefender && g.Phase != Phases::PrepareAggressor) return false;
        if (g.ActiveSide != g.Player_OnPC() || !dev.screenMain.panAvia.shown) return false;
        for (const auto& chip : dev.screenMain.drags) {
            if (chip->chip.shown && chip->inPanel) return true;
        }
        return false;
    });
    ASSERT_NE(d, nullptr) << "no preparation with aircraft at hand came up";
    int id = 0;
    for (const auto& chip : d->screenMain.drags) {
        if (chip->chip.shown && chip->inPanel) id = chip->Id;
    }
    const auto inPanel = [&] {
        window_.Driver().SyncNow();
        for (const QVariant& chip : window_.Model().Hud().value("avia").toList()) {
            if (chip.toMap().value("id").toInt() == id) return true;
        }
        return false;
    };
    ASSERT_TRUE(inPanel());
    EXPECT_EQ(ChipPiece("avia_" + QString::number(id)), id) << "the chip draws its aircraft";
    // Dropped on a hex two steps from the attacked one (in view, clear of the controls, but
    // out of the aircraft's reach), the chip goes back to its panel.
    const int attacked = d->game.HexUnderAttack;
    std::set<int> near{attacked};
    for (int n : Functions::GetNeighbours(attacked)) near.insert(n);
    int away = -1;
    for (int n : Functions::GetNeighbours(attacked)) {
        for (int second : Functions::GetNeighbours(n)) {
            if (away < 0 && !near.count(second)) away = second;
        }
    }
    ASSERT_GE(away, 0) << "no hex two steps from the attacked one";
    EXPECT_TRUE(hands_.DragAvia(*d, id, away));
    pair_->Settle();
    EXPECT_TRUE(inPanel()) << "a chip dropped outside the battle area goes back to the panel";
    ASSERT_TRUE(hands_.DragAvia(*d, id, d->game.HexUnderAttack));
    pair_->Settle();
    EXPECT_FALSE(inPanel()) << "the chip dropped on the attacked hex left the panel";
}

TEST_F(WindowInputTest, ReplacementChipTapSpendsItsStarsOnBothDevices) {
    Device* d = PlayUntil([](Device& dev) {
        if (dev.game.Phase != Phases::Regen || !dev.screenMain.panRegen.shown) return false;
        for (const auto& chip : dev.screenMain.regenButtons) {
            if (chip->chip.shown) return true;
        }
        return false;
    });
    ASSERT_NE(d, nullptr) << "no replacement panel with chips came up";
    const QVariantList chips = window_.Model().Hud().value("regen").toList();
    ASSERT_FALSE(chips.isEmpty());
    ASSERT_TRUE(window_.Model().Hud().value("panRegen").toBool());
    const QVariantMap chip = chips[0].toMap();
    for (const QVariant& shown : chips) {
        const QVariantMap c = shown.toMap();
        EXPECT_EQ(ChipPiece("regen_" + c.value("index").toString()), c.value("id").toInt())
            << "each chip draws its reserve piece";
    }
    const int score = d->game.MyScore();
    EXPECT_FALSE(hands_.TapRegenChip(*d, ScreenMain::REGEN_CHIPS)) << "no chip there";
    ASSERT_TRUE(hands_.TapRegenChip(*d, chip.value("index").toInt()));
    pair_->Settle();
    window_.Driver().SyncNow();
    EXPECT_FALSE(window_.Model().Hud().value("panRegen").toBool()) << "the panel closes";
    EXPECT_EQ(d->game.MyScore(), score - chip.value("star").toInt());
    const Game& other = Other(*d).game;
    EXPECT_EQ(d->game.IsRKKA_OnPC ? other.ScoreRKKA : other.ScoreGermany, d->game.MyScore());
}

TEST_F(WindowInputTest, WheelOverTheMapZoomsAboutThePointer) {
    Device& d = Acting();
    auto& map = d.screenMain.map;
    const QPointF pointer(Map().width() / 3, Map().height() / 2);
    const QPointF under = Map().MapToItem().inverted().map(pointer);
    const float zoom = map.CurrentZoom;
    QWheelEvent wheel(pointer, window_.Window().mapToGlobal(pointer), {}, {0, 240}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    SendToWindow(wheel);
    Advance(1500);
    EXPECT_GT(map.CurrentZoom, zoom * 1.1f);
    EXPECT_NEAR(map.content.scale, map.CurrentZoom, 0.01);
    const QPointF now = Map().MapToItem().map(under);
    EXPECT_LT(QLineF(now, pointer).length(), 3) << "the map point under the pointer moved";
}

TEST_F(WindowInputTest, ScaleKeysChangeTheLayoutUnitAndKeepTheScale) {
    InMemorySettings settings;
    window_.Scale().SetStore(&settings);
    const qreal u = window_.Window().property("u").toReal();
    const auto key = [&](int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        SendToWindow(press);
        SendToWindow(release);
    };
    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(window_.Window().property("u").toReal(), u * 1.1, 1e-9);
    EXPECT_EQ(settings.Get(ScaleSetting::KEY), "1.1");
    key(Qt::Key_Minus, Qt::ControlModifier);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(window_.Window().property("u").toReal(), u);
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_NEAR(window_.Window().property("u").toReal(), u, 1e-9);
    EXPECT_EQ(settings.Get(ScaleSetting::KEY), "1");
    window_.Scale().SetStore(nullptr);
}

// A new window lays itself out for its own size from the start, before any event of the window
// system has come in (on X a window resized once shown announces its new size only later).
TEST(AppWindowSizeTest, TheLayoutUnitFitsTheWindowsSizeBeforeAnyEvent) {
    struct Case {
        QSize size;
        double u;
    };
    const Case cases[] = {
        {{2340, 1080}, 1.0},
        {{1280, 720}, 1280.0 / 2340},
        {{1080, 2340}, 1080.0 / 2340},
    };
    for (const Case& c : cases) {
        AppWindow window(c.size, 1.0, false);
        ASSERT_TRUE(window.Ok());
        EXPECT_EQ(window.Window().size(), c.size);
        EXPECT_NEAR(window.Window().property("u").toReal(), c.u, 1e-9) << c.size.width();
    }
}

}  // namespace
}  // namespace talver

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    talver::AppWindow::UseBundledFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
