// The battle report in the talver window, offscreen: the adapter's rows follow the typewriter
// frame by frame (markup as rich text, pictures by piece state, the grid after its line, the
// queue), a reset in the middle starts the list afresh, and the window fades in over the map,
// shows its rows and fades out when its close button is clicked.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "app/map/MapItem.h"
#include "app/window/AppWindow.h"
#include "app/window/ReportModel.h"
#include "core/device/DevicePair.h"
#include "core/game/BattleTexts.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

TokensInfo Piece(int id, const std::string& state) {
    TokensInfo info;
    info.Id = id;
    info.State = state;
    return info;
}

class ReportWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PairOptions options;
        options.dataDir = dir_.Path() + "pair";
        pair_ = std::make_unique<DevicePair>(options);
        pair_->Start();
        device_ = &pair_->Host();
        window_ = std::make_unique<AppWindow>(QSize(2340, 1080), 1.0, false);
        ASSERT_TRUE(window_->Ok());
        window_->Model().SetDevice(device_);
        device_->result.Rezzet();
    }
    void TearDown() override {
        if (window_) window_->Model().SetDevice(nullptr);
    }

    // One displayed frame: the device's time, then the adapters' reading.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            device_->Tick(DevicePair::FRAME_SECONDS);
            window_->Driver().SyncNow();
        }
        QCoreApplication::processEvents();
    }
    const std::vector<ReportRow>& Rows() { return window_->Report().Entries()->Rows(); }
    QQuickItem* Item(const char* name) { return window_->Window().findChild<QQuickItem*>(name); }

    // A ground battle's report as the combat code appends it, all in one instant.
    void AppendBattle() {
        WindowResult& w = device_->result;
        w.Append("<color=#c25a5a>Наземный бой:</color>\n");
        w.Append(215, true, TokenState::Strong, TokenState::Half, true, "Фишка 215 отступает.");
        w.Append(7, true, TokenState::Half, TokenState::Empty, false, "Фишка 7 уничтожена.");
        w.Append("\nАтаковавшие фишки ");
        w.AppendGrid({Piece(12, "Strong"), Piece(40, "Half")});
        w.Append("получают возможность перемещения.\n");
    }

    test::TempDir dir_;  // outlives the devices
    std::unique_ptr<DevicePair> pair_;
    Device* device_ = nullptr;
    std::unique_ptr<AppWindow> window_;
};

TEST_F(ReportWindowTest, RowsFollowTheTypewriterFrameByFrame) {
    AppendBattle();
    window_->Driver().SyncNow();
    ReportModel& report = window_->Report();
    EXPECT_TRUE(report.Typing());
    EXPECT_EQ(report.Queued(), 5);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].text, "<font color=\"#c25a5a\">Н");  // the open tag with its letter
    EXPECT_TRUE(Rows()[0].typing);

    Frames(12);  // the 12 letters and the colon are typed, the closing tag comes with the break
    EXPECT_EQ(Rows()[0].text, "<font color=\"#c25a5a\">Наземный бой:");
    Frames(1);
    // The line's own final break is not drawn: its row ends the line already.
    EXPECT_EQ(Rows()[0].text, "<font color=\"#c25a5a\">Наземный бой:</font>");
    EXPECT_EQ(report.Queued(), 5);
    Frames(1);  // the next part starts: its picture at once, its text beside it
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1].kind, ReportRow::Piece);
    EXPECT_EQ(Rows()[1].text, "Ф");
    EXPECT_TRUE(Rows()[1].typing);
    EXPECT_FALSE(Rows()[0].typing);
    EXPECT_EQ(report.Queued(), 4);

    for (int i = 0; i < 400 && report.Typing(); ++i) Frames(1);
    EXPECT_FALSE(report.Typing());
    EXPECT_EQ(report.Queued(), 0);
    std::vector<ReportRow::Kind> kinds;
    for (const ReportRow& row : Rows()) kinds.push_back(row.kind);
    using K = ReportRow::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Line, K::Piece, K::Piece, K::Line, K::Grid, K::Line}));
    EXPECT_EQ(Rows()[3].text, "<br>Атаковавшие фишки ");
    ASSERT_EQ(Rows()[4].cells.size(), 2);
    EXPECT_EQ(Rows()[4].cells[1].toMap().value("token").toInt(), 40);
    EXPECT_TRUE(Rows()[4].cells[1].toMap().value("half").toBool());
}

TEST_F(ReportWindowTest, PicturesByPieceState) {
    struct Case {
        TokenState before, after;
        bool isEscape;
        bool leftHalf, rightHalf, crossed;
    };
    using S = TokenState;
    const std::vector<Case> cases = {
        {S::Strong, S::Half, false, false, true, false},  // lost one step
        {S::Strong, S::Empty, false, false, true, true},  // destroyed at once
        {S::Half, S::Empty, false, true, true, true},     // destroyed from reduced
        {S::Half, S::Half, true, true, true, false},      // retreated
        {S::Strong, S::Strong, true, false, false, false},
    };
    device_->result.delay = 0;
    for (const Case& c : cases)
        device_->result.Append(31, true, c.before, c.after, c.isEscape, "x");
    window_->Driver().SyncNow();
    ASSERT_EQ(Rows().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const ReportRow& row = Rows()[i];
        EXPECT_EQ(row.kind, ReportRow::Piece);
        EXPECT_EQ(row.token, 31);
        EXPECT_EQ(row.text, "x");
        EXPECT_EQ(row.leftHalf, cases[i].leftHalf);
        EXPECT_EQ(row.rightHalf, cases[i].rightHalf);
        EXPECT_EQ(row.cross, cases[i].crossed);
        EXPECT_EQ(row.escape, cases[i].isEscape);
    }
}

TEST_F(ReportWindowTest, TypingChangesRowsInPlaceAndAResetStartsAfresh) {
    ReportEntries& entries = *window_->Report().Entries();
    QSignalSpy resets(&entries, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&entries, &QAbstractItemModel::rowsInserted);
    AppendBattle();
    Frames(40);
    EXPECT_EQ(resets.count(), 0);  // typing only changes and appends rows
    EXPECT_GE(inserts.count(), 2);
    const std::size_t shown = Rows().size();
    ASSERT_GE(shown, 2u);

    device_->result.Rezzet();  // the next battle, while this report still types
    device_->result.Append("Новый бой");
    Frames(1);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].text, "Но");
    EXPECT_EQ(window_->Report().Queued(), 0);
}

TEST_F(ReportWindowTest, WindowFadesInOverTheMapAndItsButtonClosesIt) {
    Frames(1);
    QQuickItem* item = Item("reportWindow");  // built once the first frame is out
    EXPECT_TRUE(item == nullptr || !item->isVisible());

    AppendBattle();
    Frames(1);
    item = Item("reportWindow");
    QQuickItem* close = Item("reportClose");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_LT(item->opacity(), 1.0);
    Frames(5);
    EXPECT_DOUBLE_EQ(item->opacity(), 1.0);
    EXPECT_EQ(window_->Model().Screen(), "main");  // over the map screen

    const QPointF at = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    QTest::mouseClick(&window_->Window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    EXPECT_TRUE(device_->result.isInterrupt);
    const auto typed = device_->result.TypedLines();
    Frames(8);
    EXPECT_FALSE(device_->result.window.shown);
    EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(device_->result.TypedLines(), typed);  // the typing stopped
    EXPECT_FALSE(window_->Report().close());         // nothing left to close
}

TEST_F(ReportWindowTest, AReportLeftOpenStaysOutOfTheLobby) {
    AppendBattle();
    Frames(6);
    QQuickItem* item = Item("reportWindow");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    device_->screens.ShowLobby(true);  // the match ended with the report still open
    Frames(1);
    EXPECT_TRUE(device_->result.window.shown);
    EXPECT_FALSE(item->isVisible());
}

}  // namespace
}  // namespace talver

namespace talver {
namespace {

TEST_F(ReportWindowTest, ThePiecesTheLinesNameAreFramedOnTheMapWhileTheReportIsOpen) {
    WindowResult& w = device_->result;
    w.Append("<color=#c25a5a>Наземный бой:</color>\n");
    w.Append(BattleTexts::Piece(203, "выдержала атаку противника без потерь."));
    w.Append(7, true, TokenState::Half, TokenState::Empty, false,
             BattleTexts::Loss(7, TokenState::Empty));
    w.Append(BattleTexts::Piece(203, "отступает."));
    Frames(2);
    // The first line is typed; the second has not reached its number yet.
    EXPECT_TRUE(MapItem::MarkedPieces(*device_).empty());
    EXPECT_FALSE(window_->Report().Named());
    QQuickItem* note = Item("reportNote");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible()) << "no line to hold yet";
    Frames(400);
    EXPECT_EQ(MapItem::MarkedPieces(*device_), (std::vector<int>{203, 7}));
    // The note under the report tells the player that such a line can be held.
    EXPECT_TRUE(window_->Report().Named());
    EXPECT_TRUE(note->isVisible());

    // Held, a line that names a piece shows the map through the report.
    QQuickItem* peek = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (item->objectName() == "reportPeek" && item->isEnabled()) peek = item;
        for (QQuickItem* child : item->childItems()) find(child);
    };
    find(window_->Window().contentItem());
    ASSERT_NE(peek, nullptr);
    const QPoint at = peek->mapToScene(QPointF(peek->width() / 2, peek->height() / 2)).toPoint();
    QQuickItem* report = Item("reportWindow");
    QTest::mousePress(&window_->Window(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(report->property("peek").toBool());
    EXPECT_EQ(window_->Model().PeekedPiece(), 203);  // the last line naming a piece
    QTest::mouseRelease(&window_->Window(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(report->property("peek").toBool());
    EXPECT_EQ(window_->Model().PeekedPiece(), 0);

    w.OnClickClose();
    Frames(8);
    EXPECT_TRUE(MapItem::MarkedPieces(*device_).empty());
}

}  // namespace
}  // namespace talver
