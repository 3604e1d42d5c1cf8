#include "app/harness/ScreenshotRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/harness/LayoutCheck.h"
#include "app/harness/MapSweep.h"
#include "app/harness/ReportShot.h"
#include "app/harness/ScriptedLobby.h"
#include "app/map/MapItem.h"
#include "app/window/AppWindow.h"
#include "core/ai/Computer.h"
#include "core/data/OrderLog.h"
#include "core/device/Bot.h"
#include "core/device/DevicePair.h"
#include "core/device/MatchWatch.h"
#include "core/device/PlayerInput.h"
#include "core/game/BattleOdds.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

namespace {

// Where every visible item stands in the scene: two frames with the same answer have laid the
// window out for good. A list may still make an entry (incubated after a frame, unplaced until
// the next), so one frame is not always enough.
QString Placement(const QQuickItem* item) {
    if (!item || !item->isVisible()) return {};
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QString out = QString::asprintf("%p %.1f %.1f %.1f %.1f;", static_cast<const void*>(item),
                                    r.x(), r.y(), r.width(), r.height());
    for (const QQuickItem* child : item->childItems()) out += Placement(child);
    return out;
}

constexpr const char* kGameOver = "<align=center><size=45>Игра окончена!</size></align>";
constexpr int kMaxSteps = 20000;

MapItem* WindowMap(AppWindow& window) {
    return window.Window().findChild<MapItem*>("map");
}

// The render budget of the window's map item (see MapItem::SetRenderBudget).
void SetMapBudget(AppWindow& window, double ms) {
    if (MapItem* map = WindowMap(window)) map->SetRenderBudget(ms);
}

// The device's map view as the window's map item shows it: its size and scroll bounds.
void ConfigureMap(AppWindow& window, Device& d) {
    if (MapItem* map = WindowMap(window)) {
        map->ConfigureView(d);
    } else {
        MapItem::Configure(d, window.Window().size());
    }
}

// Whether a picture of the window is still being loaded in the background.
bool AnyImageLoading(AppWindow& window) {
    constexpr int kLoading = 2;  // Image.Loading
    const auto items = window.Window().findChildren<QQuickItem*>();
    return std::any_of(items.begin(), items.end(), [](const QQuickItem* item) {
        return item->metaObject()->indexOfProperty("progress") >= 0 &&
               item->property("status").toInt() == kLoading;
    });
}

class Shots {
  public:
    Shots(AppWindow& window, QString dir, bool checkLayout)
        : window_(window), dir_(std::move(dir)), checkLayout_(checkLayout) {}
    // The layout faults found in the pictures so far (with checkLayout).
    int LayoutFaults() const { return layoutFaults_; }

    bool Has(const std::string& name) const { return taken_.count(name) != 0; }
    int Count() const { return static_cast<int>(taken_.size()); }

    // Shows the device in the window and writes its picture; false when it could not be written.
    bool Take(Device& d, const std::string& name) {
        ConfigureMap(window_, d);
        SetMapBudget(window_, -1);  // every picture at its own zoom level
        window_.Model().SetDevice(&d);
        window_.Driver().SyncNow();
        QCoreApplication::processEvents();
        QElapsedTimer waited;
        waited.start();
        while (AnyImageLoading(window_) && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A first frame lays the items out; a list whose entries change their height in it
        // places them anew only in the next one, and one that makes an entry after a frame
        // places it in the one after. Frames are drawn until nothing moves (at most six).
        QString placed;
        for (int frame = 0; frame < 6; ++frame) {
            (void)window_.Window().grabWindow();
            QCoreApplication::processEvents();
            QString now = Placement(window_.Window().contentItem());
            if (now == placed) break;
            placed = std::move(now);
        }
        const QImage image = window_.Window().grabWindow();
        const QString path = dir_ + "/" + QString::fromStdString(name) + ".png";
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("screenshot %s\n", qPrintable(path));
        taken_.insert(name);
        if (checkLayout_) {
            for (const QString& fault : LayoutCheck::Faults(window_.Window())) {
                std::printf("layout %s: %s\n", name.c_str(), qPrintable(fault));
                ++layoutFaults_;
            }
        }
        return true;
    }

  private:
    AppWindow& window_;
    QString dir_;
    bool checkLayout_;
    int layoutFaults_ = 0;
    std::set<std::string> taken_;
};

// The link to the other player lost, on the host in its match: the map shaded under the
// overlay with the time left and the way to the lobby. The watch is ended again afterwards.
void TryResume(Shots& shots, DevicePair& pair) {
    Device& d = pair.Host();
    ConnectionWatch* watch = d.netConnection.Watch();
    if (!watch || !d.screenMain.screen.shown || d.dialog.window.shown) return;
    watch->Begin();
    watch->Suspend();
    pair.Advance(100);
    shots.Take(d, "resume");
    watch->End();
    pair.Advance(100);
}

// The first-match hint card of `hint` over the device's screen as it stands ("hint-" + hint).
void TakeHint(Shots& shots, AppWindow& window, Device& d, const char* hint) {
    const std::string name = std::string("hint-") + hint;
    if (shots.Has(name)) return;
    window.Hints().Picture(hint);
    shots.Take(d, name);
    window.Hints().Picture({});
}

// The banner that tells the player the move came to them, over the device's screen as it
// stands, held at its full strength for the picture and put away after it.
void TakeBanner(Shots& shots, AppWindow& window, Device& d) {
    QQuickWindow& w = window.Window();
    QQuickItem* banner = w.findChild<QQuickItem*>("moveBanner");
    if (shots.Has("main-banner") || !banner) return;
    // A cue under way is run to its end first (the banner gone, the bar no longer lit).
    if (QObject* run = w.findChild<QObject*>("cueRun")) QMetaObject::invokeMethod(run, "complete");
    banner->setProperty("opacity", 1.0);
    shots.Take(d, "main-banner");
    banner->setProperty("opacity", 0.0);
}

// The lobby's waiting panel over the lobby of `intro` while its new game waits for the second
// player, then the wait cancelled; and the direct-connection panel of a lobby whose player
// holds the Space key.
void TakeLobbyPanels(Shots& shots, ScriptedLobby& intro, const std::string& dataDir) {
    PlayerInput::PressLobby(intro.Dev(), "btnCreateShow");
    intro.Advance(100);
    PlayerInput::PressLobby(intro.Dev(), "btnCreateLobbyRKKA");
    intro.Advance(300);
    shots.Take(intro.Dev(), "lobby-wait");
    PlayerInput::PressLobby(intro.Dev(), "btnCancelLobby");
    intro.Advance(2000);

    ScriptedLobby direct(dataDir, "Игрок", {});
    direct.EnterLobby();
    direct.Advance(500);
    PlayerInput::HoldSpace(direct.Dev(), true);
    direct.Advance(100);
    shots.Take(direct.Dev(), "lobby-direct");
    PlayerInput::HoldSpace(direct.Dev(), false);
}

// Puts a map point in the middle of the device's view at the initial zoom.
void CentreOn(Device& d, Vector2 point) {
    auto& map = d.screenMain.map;
    map.ApplyRemote({0, 0}, {point.x / map.content.size.x, point.y / map.content.size.y + 1},
                    map.initialZoom);
}

// The active device in its movement phase with one of its pieces selected and its routes lit;
// the selection is dropped again after the picture.
void TryMovement(Shots& shots, DevicePair& pair, AppWindow& window, bool measure) {
    Device& d = pair.BySide(pair.Host().game.ActiveSide);
    Game& g = d.game;
    if (g.Phase != Phases::Movement || !d.screenMain.screen.shown || PlayerInput::Shaded(d)) return;
    for (auto& [id, token] : g.Tokens) {
        if (token->Side() != g.Player_OnPC() || token->IsAvia || token->HexId < 0 || token->WasMove)
            continue;
        if (!PlayerInput::TapToken(d, id)) continue;
        pair.Advance(200);
        int lit = 0;
        for (Hex* cell : g.Hexes) lit += cell->RouteLength > 0 ? 1 : 0;
        if (lit > 0) {
            CentreOn(d, ToVector2(d.screenMain.Piece(id)->position));
            pair.Advance(1500);
            shots.Take(d, "main-movement");
            TakeHint(shots, window, d, "movement");
            if (measure) MapSweep::Run(window, d);
            CentreOn(d, ToVector2(d.screenMain.Piece(id)->position));
            pair.Advance(1500);
        }
        PlayerInput::TapHex(d, g.HexOf(*token));
        pair.Settle();
        return;
    }
}

// In an upright window: the main screen of the device that moves first as the match opens.
void TryPortrait(Shots& shots, DevicePair& pair, AppWindow& window) {
    const QSize size = window.Window().size();
    if (size.height() <= size.width() || shots.Has("portrait-main")) return;
    Device& d = pair.BySide(pair.Host().game.ActiveSide);
    if (!d.screenMain.screen.shown || d.game.SelectedToken) return;
    pair.Advance(1500);
    shots.Take(d, "portrait-main");
}

// The rules and the map's legend over the main screen of the device that moves first.
void TryHelp(Shots& shots, DevicePair& pair, AppWindow& window) {
    if (shots.Has("help") || !shots.Has("main-movement")) return;
    QQuickWindow& w = window.Window();
    w.setProperty("helpShown", true);
    shots.Take(pair.BySide(pair.Host().game.ActiveSide), "help");
    w.setProperty("helpShown", false);
}

// The whole front at the overview button's tap, then back.
void TryOverview(Shots& shots, DevicePair& pair, AppWindow& window) {
    MapItem* map = WindowMap(window);
    if (shots.Has("overview") || !shots.Has("help") || !map) return;
    Device& d = pair.BySide(pair.Host().game.ActiveSide);
    window.Model().SetDevice(&d);
    map->toggleOverview();
    pair.Advance(1500);
    shots.Take(d, "overview");
    map->toggleOverview();
    pair.Advance(1500);
}

void TryDialogs(Shots& shots, DevicePair& pair) {
    for (Device* d : {&pair.Host(), &pair.Client()}) {
        if (!d->dialog.window.shown) continue;
        const bool over = d->dialog.outputText.text.rfind(kGameOver, 0) == 0;
        const std::string name = over ? "final" : "dialog";
        if (shots.Has(name)) continue;
        pair.Advance(300);  // the fade-in
        shots.Take(*d, name);
    }
}

// A report still open over the map is closed as a player closes it, and its fade-out runs.
void CloseReport(DevicePair& pair, Device& d) {
    if (!d.result.window.shown) return;
    d.result.btnOk.Press();
    pair.Advance(300);
}

void TryPanels(Shots& shots, DevicePair& pair, AppWindow& window, Device& acted,
               const std::string& done) {
    if (!shots.Has("main-defender") && acted.game.Phase == Phases::PrepareDefender &&
        done.rfind("aircraft", 0) == 0) {
        CloseReport(pair, acted);
        ConfigureMap(window, acted);  // the scroll bounds the centring meets
        acted.screenMain.map.CenteringMap(Functions::HexToPixel(acted.game.HexUnderAttack));
        pair.Advance(1500);
        shots.Take(acted, "main-defender");
    }
    // The aggressor about to confirm an attack, its odds panel beside the map.
    const auto odds = BattleOdds::Read(acted.game);
    if (!shots.Has("odds") && acted.game.Phase == Phases::PrepareAggressor &&
        acted.game.ActiveSide == acted.game.Player_OnPC() && odds && odds->aggForce > 0 &&
        BattleOdds::Count(*odds).Applied() >= 0) {
        CloseReport(pair, acted);
        ConfigureMap(window, acted);
        acted.screenMain.map.CenteringMap(Functions::HexToPixel(acted.game.HexUnderAttack));
        pair.Advance(1500);
        shots.Take(acted, "odds");
        TakeHint(shots, window, acted, "attack");
        TakeHint(shots, window, acted, "aviation");
    }
    for (Device* d : {&pair.Host(), &pair.Client()}) {
        const auto& chips = d->screenMain.regenButtons;
        const bool filled = std::any_of(chips.begin(), chips.end(),
                                        [](const auto& chip) { return chip->chip.shown; });
        if (!shots.Has("main-regen") && d->screenMain.panRegen.shown && filled) {
            CloseReport(pair, *d);
            shots.Take(*d, "main-regen");
            TakeHint(shots, window, *d, "regen");
            TakeBanner(shots, window, *d);
        }
    }
}

// The report window over the map after a battle with a retreat and a destroyed piece, typed
// again from its start up to the end of the retreat's line, so that the destroyed pieces above
// it are in view on a phone too; with `measure`, the frame times of the same report typed again.
void TryReport(Shots& shots, const std::string& dataDir, AppWindow& window, bool measure) {
    ReportShot report(dataDir);
    Device* d = report.Reach(kMaxSteps);
    if (!d) return;
    if (!ReportShot::HasRetreatAndLoss(*d))
        std::fprintf(stderr,
                     "screenshots: no battle with a retreat and a loss; the report shows "
                     "another battle\n");
    report.TypeToEnd(*d);
    if (measure) {
        ReportShot::MeasureOpening(window, *d);
        report.TypeToEnd(*d);  // a replay shows what is typed: the whole report again
    }
    ReportShot::Replay(d->result);
    report.TypeRetreat(*d);
    shots.Take(*d, "report");
    if (measure) {
        report.TypeToEnd(*d);
        ReportShot::MeasureTyping(window, *d);
    }
    // The same report while the player holds a line naming a piece: the map shows through, with
    // the named pieces framed and the last one scrolled into view.
    const std::vector<int> named = MapItem::MarkedPieces(*d);
    QQuickItem* item = window.Window().findChild<QQuickItem*>("reportWindow");
    if (item && !named.empty()) {
        item->setProperty("peek", true);
        window.Model().peekPiece(named.back());
        shots.Take(*d, "report-peek");
        window.Model().peekPiece(0);
        item->setProperty("peek", false);
    }
}

// The lobby's choice of a match against the computer, and such a match under way: the Red
// Army's player on the host against the computer of the top level on the client, pictured in
// the player's window while a piece of the computer walks.
bool TakeComputerShots(Shots& shots, AppWindow& window, ScriptedLobby& intro,
                       const std::string& data) {
    PlayerInput::PressLobby(intro.Dev(), "btnCreateShow");
    intro.Advance(100);
    window.VsComputer().setSide(true);
    window.VsComputer().setLevel(3);
    window.VsComputer().open(true);
    shots.Take(intro.Dev(), "computer");
    window.VsComputer().open(false);

    PairOptions options;
    options.dataDir = data + "/computer";
    options.hostName = "Иван";
    options.clientName = "Компьютер";
    DevicePair pair(options);
    for (Device* d : {&pair.Host(), &pair.Client()}) ConfigureMap(window, *d);
    pair.Start();
    Bot player(pair.Host(), 21);
    Computer computer(pair.Client(), ComputerLevel::Marshal, 22);
    for (int step = 0; step < kMaxSteps; ++step) {
        const std::string done = player.Act();
        const std::string answer = done.empty() ? computer.Act() : "";
        if (done.empty() && answer.empty()) {
            pair.Advance(100);
            continue;
        }
        // The computer's move in the second turn, halfway along its walk on the player's screen.
        if (pair.Host().game.Turn >= 2 && answer.rfind("move", 0) == 0) {
            const int hex = std::stoi(answer.substr(answer.rfind(' ') + 1));
            CentreOn(pair.Host(), Functions::HexToPixel(hex));
            pair.Advance(500);
            CloseReport(pair, pair.Host());
            shots.Take(pair.Host(), "computer-match");
            break;
        }
        pair.Settle();
    }
    if (!shots.Has("computer") || !shots.Has("computer-match")) {
        std::fprintf(stderr, "screenshots: the match against the computer was not pictured\n");
        return false;
    }
    return true;
}

// The lobby of a device whose data folder holds the match just finished beside saved games:
// its saved games list the finished match with its result.
void TryHistory(Shots& shots, Device& finished, const std::string& dataDir) {
    namespace fs = std::filesystem;
    if (!finished.game.Data) return;
    ScriptedLobby lobby(dataDir, "Иван", {"202304121815421.db", "202305011200000.db"});
    // The file as it stands, with what its open log holds.
    const std::vector<uint8_t> image = OrderLog::FileImage(finished.game.Data->Con());
    std::ofstream(fs::path(dataDir) / fs::path(finished.game.FullDBName).filename(),
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    lobby.EnterLobby();
    lobby.Advance(500);
    PlayerInput::PressLobby(lobby.Dev(), "btnLoadShow");
    lobby.Advance(100);
    shots.Take(lobby.Dev(), "history");
}

// The match just played, watched again from its file up to its first battle report: the
// controls of watching over the report as it came up then.
void TryReplay(Shots& shots, AppWindow& window, const std::string& file, const std::string& work) {
    WatchModel& watch = window.Watch();
    if (auto error = watch.Open(file, work)) {
        std::fprintf(stderr, "screenshots: the match cannot be watched: %s\n", error->c_str());
        return;
    }
    MatchWatch& match = *watch.Watch();
    while (!match.Pair().Host().result.window.shown && match.At() < match.Orders() &&
           match.Error().empty()) {
        watch.step();
    }
    match.Pair().Advance(4000);  // the report types its lines
    shots.Take(match.Pair().Host(), "replay");
    watch.close();
}

}  // namespace

int ScreenshotRun::Run(AppWindow& window, const QString& dir, bool measure, bool checkLayout) {
    namespace fs = std::filesystem;
    QDir().mkpath(dir);
    const std::string data = (fs::path(dir.toStdString()) / "data").string();
    fs::remove_all(data);
    Shots shots(window, dir, checkLayout);

    // The name screen, then the lobby with the lobbies of other players listed and, on the
    // other tab, the saved games of the data folder.
    ScriptedLobby intro(data + "/intro", "Игрок", ScriptedLobby::SampleSavedGames());
    shots.Take(intro.Dev(), "name");
    intro.EnterLobby();
    intro.Advance(500);
    shots.Take(intro.Dev(), "lobby");
    PlayerInput::PressLobby(intro.Dev(), "btnLoadShow");
    intro.Advance(100);
    shots.Take(intro.Dev(), "lobby-saved");
    TakeLobbyPanels(shots, intro, data + "/direct");

    PairOptions options;
    options.dataDir = data + "/match";
    options.hostName = "Иван";
    options.clientName = "Фридрих";
    DevicePair pair(options);
    for (Device* d : {&pair.Host(), &pair.Client()}) ConfigureMap(window, *d);
    pair.Start();
    BotStyle style;
    style.endAfterTurn5 = true;
    Bot hostBot(pair.Host(), 11, style), clientBot(pair.Client(), 12, style);
    // The pictures of the lobby and of the match: an upright window adds portrait-main.png; the
    // finished match's history, its replay and the report come on top.
    const bool upright = window.Window().height() > window.Window().width();
    const int inMatch = upright ? 20 : 19;  // resume.png, the hints and the banner among them
    const int expected = inMatch + 3;
    for (int step = 0; step < kMaxSteps && shots.Count() < inMatch; ++step) {
        TryPortrait(shots, pair, window);
        if (!shots.Has("main-movement")) TryMovement(shots, pair, window, measure);
        TryHelp(shots, pair, window);
        TryOverview(shots, pair, window);
        if (shots.Has("main-movement") && !shots.Has("resume")) TryResume(shots, pair);
        TryDialogs(shots, pair);
        Device* acted = &pair.Host();
        std::string done = hostBot.Act();
        if (done.empty()) {
            acted = &pair.Client();
            done = clientBot.Act();
        }
        if (done.empty()) {
            if (pair.Host().lobby.screen.shown && pair.Client().lobby.screen.shown) break;
            pair.Advance(100);
            continue;
        }
        pair.Settle();
        TryPanels(shots, pair, window, *acted, done);
    }
    // The match played to its end, for the history of the saved games.
    for (int step = 0; step < kMaxSteps; ++step) {
        if (pair.Host().lobby.screen.shown && pair.Client().lobby.screen.shown) break;
        TryDialogs(shots, pair);
        if (hostBot.Act().empty() && clientBot.Act().empty()) pair.Advance(100);
        pair.Settle();
    }
    TryHistory(shots, pair.Host(), data + "/history");
    TryReplay(shots, window, pair.Host().game.FullDBName, data + "/replay");
    TryReport(shots, data + "/report", window, measure);
    if (shots.Count() < expected) {
        std::fprintf(stderr, "screenshots: only %d of %d states were reached\n", shots.Count(),
                     expected);
        return 1;
    }
    if (shots.LayoutFaults() > 0) {
        std::fprintf(stderr, "screenshots: %d layout fault(s)\n", shots.LayoutFaults());
        return 1;
    }
    return TakeComputerShots(shots, window, intro, data) ? 0 : 1;
}

}  // namespace talver
