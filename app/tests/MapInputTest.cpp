// The map item's input paths on a device of a started match: a tap on a piece selects it and
// lights its routes, a tap on a lit hex moves it there on both devices, a drag pans the view
// without tapping, the wheel and a pinch zoom; dialog answers and buttons go through the
// model. Events go to the item as the window would deliver them.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <set>

#include "app/map/CounterPainter.h"
#include "app/map/MapItem.h"
#include "app/window/DeviceModel.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

// Events are sent straight to the map item, which has no window except in the pinch test, so
// positions are in the item's own pixels. The device is the acting side's, since the tests move
// its pieces.
class MapInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PairOptions options;
        options.dataDir = dir_.Path() + "pair";
        pair_ = std::make_unique<DevicePair>(options);
        pair_->Start();
        device_ = &pair_->BySide(pair_->Host().game.ActiveSide);
        map_.setSize(QSizeF(2340, 1080));
        // Uses the item's size, so the size must be set first.
        MapItem::Configure(*device_, map_.size());
        model_.SetDevice(device_);
        map_.SetModel(&model_);
    }

    void Send(QEvent::Type type, QPointF at) {
        // The buttons argument is the state after the event, so a release reports none held while
        // a press and a move report the left one. Local and global positions are the same, as
        // there is no window to offset them.
        QMouseEvent event(type, at, at, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&map_, &event);
    }
    void Tap(QPointF at) {
        Send(QEvent::MouseButtonPress, at);
        Send(QEvent::MouseButtonRelease, at);
    }
    QPointF PixelOf(Vector2 mapPoint) const {
        // The transform is read at each call, so the same map point gives a new pixel after a
        // scroll or a zoom; keep map points, not pixels, across an Advance.
        return map_.MapToItem().map(QPointF(mapPoint.x, mapPoint.y));
    }
    // Puts a map point in the middle of the view.
    void CentreOn(Vector2 p) {
        auto& map = device_->screenMain.map;
        // The point is passed as a share of the content's size, with 1 added to y: a p.y of minus
        // a quarter of the height becomes 0.75. The zoom goes back to its initial value as well.
        map.ApplyRemote({0, 0}, {p.x / map.content.size.x, p.y / map.content.size.y + 1},
                        map.initialZoom);
        // Lets the movement of the view finish, so that pixels taken afterwards hold.
        pair_->Advance(2000);
    }
    // A piece of the acting side that may move this phase.
    Token* MovablePiece() {
        // Takes the first piece of this side that is no Avia and stands on a hex, or null. It does
        // not check for routes; the caller finds that out after the tap.
        Game& g = device_->game;
        for (auto& [id, token] : g.Tokens) {
            if (token->Side() == g.Player_OnPC() && !token->IsAvia && token->HexId >= 0)
                return token;
        }
        return nullptr;
    }
    // A positive RouteLength marks a lit hex and a Token of 0 an empty one. The -1 for none also
    // serves the drag and pinch tests as proof that no tap selected a piece.
    int LitFreeHex() const {
        for (Hex* cell : device_->game.Hexes) {
            if (cell->RouteLength > 0 && cell->Token == 0) return cell->Index;
        }
        return -1;
    }

    test::TempDir dir_;  // outlives the devices
    std::unique_ptr<DevicePair> pair_;
    // Points into pair_, which owns both devices.
    Device* device_ = nullptr;
    DeviceModel model_;
    MapItem map_;
};

TEST_F(MapInputTest, TapOnPieceLightsRoutesAndTapOnLitHexMovesItOnBothDevices) {
    Token* piece = MovablePiece();
    ASSERT_NE(piece, nullptr);
    // Taken from the drawn piece, not from its hex, so the tap lands where the player sees it.
    const Vector2 at = ToVector2(device_->screenMain.Piece(piece->Id)->position);
    CentreOn(at);
    Tap(PixelOf(at));
    const int target = LitFreeHex();
    ASSERT_GE(target, 0) << "no route lit after the tap on the piece";
    Tap(PixelOf(Functions::HexToPixel(target)));
    pair_->Settle();
    EXPECT_EQ(piece->HexId, target);
    // Comparing addresses finds the other device, whichever side acts first.
    Device& other = &pair_->Host() == device_ ? pair_->Client() : pair_->Host();
    EXPECT_EQ(other.game.Tokens.at(piece->Id)->HexId, target);
}

TEST_F(MapInputTest, ASelectedPieceUnderTheControlsIsScrolledClearOfThem) {
    Token* piece = MovablePiece();
    ASSERT_NE(piece, nullptr);
    const Vector2 at = ToVector2(device_->screenMain.Piece(piece->Id)->position);
    CentreOn(at);
    map_.setProperty("insetRight", 600.0);
    map_.setProperty("insetTop", 120.0);
    // The piece stands under the button column at the right.
    device_->screenMain.map.content.localPosition.x += static_cast<float>(1900 - PixelOf(at).x());
    ASSERT_GT(PixelOf(at).x(), 2340 - 600);
    ASSERT_TRUE(PlayerInput::TapToken(*device_, piece->Id));
    // The selection alone is not enough here: the sync lets the map item react to it.
    model_.Sync();
    const QPointF now = PixelOf(at);
    // Half a counter's side on the screen; the checks use its edges, not its centre, so the right
    // edge must end by 1740 and the top begin at 120 or lower.
    const qreal half = CounterPainter::SIZE / 2 * device_->screenMain.map.content.scale;
    EXPECT_LE(now.x() + half, 2340 - 600);
    EXPECT_GE(now.y() - half, 120);
}

TEST_F(MapInputTest, ABattleShowsItsWholeAreaClearOfTheControlsAndTheViewReturnsAfter) {
    auto& view = device_->screenMain.map;
    // The part of the view left between the controls: x from 500 to 1860 and y from 120 to 830.
    // The insets below are worked back from it.
    const QRectF free(500, 120, 2340 - 500 - 480, 1080 - 120 - 250);
    map_.setProperty("insetLeft", free.left());
    map_.setProperty("insetTop", free.top());
    map_.setProperty("insetRight", 2340 - free.right());
    map_.setProperty("insetBottom", 1080 - free.bottom());
    model_.Sync();
    CentreOn(Functions::HexToPixel(40));  // where the player looks before the attack
    model_.Sync();
    // Recorded before the view is centred on the attacked hex: the return must lead here, not to
    // the position the attack itself set.
    const Vector2 before = view.content.AnchoredPosition();
    const float zoomBefore = view.CurrentZoom;

    // The attack centres the view on the attacked hex, then the preparation begins.
    constexpr int attacked = 180;
    view.CenteringMap(Functions::HexToPixel(attacked));
    model_.Sync();
    device_->game.Phase = Phases::PrepareDefender;
    // Four seconds in steps of 100 ms, with a sync after each, as the view moves over several
    // frames.
    for (int i = 0; i < 40; ++i) {
        pair_->Advance(100);
        model_.Sync();
    }
    // The attacked hex with two rings around it, 1 + 6 + 12 = 19; the set drops the hexes reached
    // by more than one way. The count holds only for a hex at least two steps from the map's edge.
    std::set<int> area{attacked};
    for (int n : Functions::GetNeighbours(attacked)) {
        area.insert(n);
        for (int second : Functions::GetNeighbours(n)) area.insert(second);
    }
    ASSERT_EQ(area.size(), 19u);
    const qreal half = CounterPainter::SIZE / 2 * view.content.scale;
    for (int hex : area) {
        const QPointF at = PixelOf(Functions::HexToPixel(hex));
        EXPECT_TRUE(free.contains(QRectF(at.x() - half, at.y() - half, 2 * half, 2 * half)))
            << "the piece on hex " << hex << " stands under a control";
    }

    device_->game.Phase = Phases::Movement;  // the battle is over
    model_.Sync();
    pair_->Advance(2000);
    EXPECT_NEAR(view.content.AnchoredPosition().x, before.x, 1);
    EXPECT_NEAR(view.content.AnchoredPosition().y, before.y, 1);
    EXPECT_FLOAT_EQ(view.CurrentZoom, zoomBefore);
}

TEST_F(MapInputTest, TheOverviewShowsTheWholeMapAndGoesBack) {
    auto& view = device_->screenMain.map;
    map_.setProperty("insetTop", 120.0);
    map_.setProperty("insetRight", 480.0);
    model_.Sync();
    CentreOn(Functions::HexToPixel(200));
    const Vector2 before = view.content.AnchoredPosition();
    map_.toggleOverview();
    EXPECT_TRUE(map_.Overview());
    pair_->Advance(3000);
    // The space beside the insets, 1860 by 960 pixels. Only hex centres are compared with it, with
    // 2 pixels of slack for rounding.
    const QRectF free(0, 120, 2340 - 480, 1080 - 120);
    // Hexes from both ends of the index range stand in for the whole map.
    for (int hex : {0, 14, Functions::HEX_MAX - 16, Functions::HEX_MAX - 1}) {
        EXPECT_TRUE(free.adjusted(-2, -2, 2, 2).contains(PixelOf(Functions::HexToPixel(hex))))
            << "hex " << hex << " is out of the overview";
    }
    map_.toggleOverview();
    EXPECT_FALSE(map_.Overview());
    pair_->Advance(3000);
    EXPECT_NEAR(view.content.AnchoredPosition().x, before.x, 1);
    EXPECT_NEAR(view.content.AnchoredPosition().y, before.y, 1);
}

TEST_F(MapInputTest, DragPansWithoutTappingAndWheelZooms) {
    auto& map = device_->screenMain.map;
    CentreOn(Functions::HexToPixel(180));
    const Vector2 before = map.content.AnchoredPosition();
    Send(QEvent::MouseButtonPress, {1000, 500});
    // The pointer travels 200 pixels right and 80 down in two moves, far enough to be a drag and
    // not a shaky tap.
    Send(QEvent::MouseMove, {1100, 540});
    Send(QEvent::MouseMove, {1200, 580});
    Send(QEvent::MouseButtonRelease, {1200, 580});
    pair_->Advance(100);
    EXPECT_NE(map.content.AnchoredPosition(), before);
    EXPECT_EQ(LitFreeHex(), -1) << "a drag must not tap";

    const float scale = map.content.scale;
    // An angle delta of 240 is two notches of a common wheel, 120 each; positive means away from
    // the user, which zooms in.
    QWheelEvent wheel({1170, 540}, {1170, 540}, {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&map_, &wheel);
    pair_->Advance(1000);
    EXPECT_GT(map.content.scale, scale);
}

TEST_F(MapInputTest, TwoFingersApartZoomInAndNoTapFollows) {
    auto& map = device_->screenMain.map;
    QQuickWindow window;
    window.resize(2340, 1080);
    // Touch events are delivered through a window, so the item joins one for this test.
    map_.setParentItem(window.contentItem());
    window.show();
    CentreOn(Functions::HexToPixel(180));
    const float scale = map.content.scale;
    // The test owns the device it registers.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* touch = device.get();
    // The sequence is sent when the temporary object dies at the end of the statement, so each
    // statement is one event carrying both fingers.
    QTest::touchEvent(&window, touch).press(0, {1020, 540}).press(1, {1320, 540});
    pair_->Advance(100);
    // The fingers stay symmetric around x 1170 and go from 300 to 820 pixels apart, about 2.7
    // times. The check below asks for a growth of just 1.2, so it does not depend on the exact
    // zoom law or its limit.
    for (int spread = 170; spread <= 410; spread += 40) {
        QTest::touchEvent(&window, touch)
            .move(0, {1170 - spread, 540})
            .move(1, {1170 + spread, 540});
        pair_->Advance(100);
    }
    QTest::touchEvent(&window, touch).release(0, {760, 540}).release(1, {1580, 540});
    pair_->Advance(1000);
    EXPECT_GT(map.content.scale, scale * 1.2f);
    EXPECT_TRUE(map.input.touches.empty());
    EXPECT_EQ(LitFreeHex(), -1) << "a pinch must not tap";
    // map_ outlives the local window, so it leaves the window's item tree before that is
    // destroyed.
    map_.setParentItem(nullptr);
}

TEST_F(MapInputTest, DialogAnswersAndButtonsGoThroughTheModel) {
    bool yes = false, no = false;
    device_->dialog.Open(
        "Вопрос?", true, [&] { yes = true; }, [&] { no = true; });
    pair_->Advance(500);
    // The dialog is read from the model, which shows the device's state as of the last sync.
    model_.Sync();
    EXPECT_TRUE(model_.Dialog().value("shown").toBool());
    EXPECT_TRUE(model_.Dialog().value("hasNo").toBool());
    EXPECT_TRUE(model_.answer(true));
    pair_->Advance(500);
    model_.Sync();
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_FALSE(model_.Dialog().value("shown").toBool());

    // An unknown button is refused with false.
    EXPECT_FALSE(model_.press("btnNoSuchButton"));
    // The window asks before the match is left: "no" stays, "yes" leaves as before.
    for (const bool yes : {false, true}) {
        EXPECT_TRUE(model_.press("btnQuit"));
        model_.Sync();
        EXPECT_TRUE(model_.Dialog().value("hasNo").toBool());
        EXPECT_EQ(model_.Dialog().value("text").toString(),
                  QString::fromUtf8(ScreenMain::QUIT_QUESTION));
        // Pressing quit only opens the question; nothing closes before the answer. "No" has to
        // come first in the loop, as "yes" closes the device.
        EXPECT_FALSE(device_->closed);
        EXPECT_TRUE(model_.answer(yes));
        pair_->Advance(500);
        EXPECT_EQ(device_->closed, yes);
    }
}

// A question about a piece tells where across the view the piece stands, as the map draws it,
// so that the dialog stands on the other half; a question about none tells nothing.
TEST_F(MapInputTest, AQuestionAboutAPieceTellsWhereItStands) {
    // The piece nearest the middle of the map, so that the view can be scrolled to either side.
    Token* piece = nullptr;
    const float middle = static_cast<float>(MapItem::MapSize().width() / 2);
    for (auto& [id, token] : device_->game.Tokens) {
        // Pieces off the map have a negative HexId, which has no place to measure from.
        if (token->IsAvia || token->HexId < 0) continue;
        const auto distance = [&](Token* t) {
            return std::abs(Functions::HexToPixel(t->HexId).x - middle);
        };
        if (!piece || distance(token) < distance(piece)) piece = token;
    }
    ASSERT_NE(piece, nullptr);
    const Vector2 at = Functions::HexToPixel(piece->HexId);
    for (const float offset : {-300.0f, 300.0f}) {
        // Centring 300 map units beside the piece puts it on the other side: with offset 300 the
        // view centres to its left, so the piece stands right of the middle and pieceX exceeds
        // 0.5.
        CentreOn({at.x - offset, at.y});
        device_->dialog.Open("Вопрос о фишке?", true, {}, {}, {piece->Id});
        pair_->Advance(500);
        model_.Sync();
        const double x = model_.Dialog().value("pieceX").toDouble();
        // pieceX is a share of the view's width, so it is multiplied back into pixels.
        EXPECT_NEAR(x * map_.width(), PixelOf(at).x(), 2.0) << offset;
        EXPECT_EQ(x > 0.5, offset > 0) << offset;
    }
    device_->dialog.Open("Вопрос?", true, {}, {}, {});
    model_.Sync();
    // -1 stands for no piece, and it replaces the position left from the question before.
    EXPECT_EQ(model_.Dialog().value("pieceX").toDouble(), -1);
}

}  // namespace
}  // namespace talver
