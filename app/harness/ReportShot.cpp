/*
 * Steers a match between two bots towards a battle report with a retreat and a loss, then types
 * that report again to picture or time it. Reach fixes the dice, drops extra bombers and lets the
 * bots act, judging each device's report by what Count finds in it. Replay rebuilds a finished
 * report from the window's own elements, and both Measure methods start from it. The Type methods
 * run the pair's frames instead, so they need a device of this pair.
 */
#include "app/harness/ReportShot.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQuickWindow>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/map/MapItem.h"
#include "app/window/AppWindow.h"
#include "core/data/Data.h"
#include "core/device/Bot.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

namespace {

// The dice of the battle the aggressor is preparing on this device: every bomb on a piece other
// than the attacked one hits, and the ground die (5 or 6) mostly throws the defender back.
std::vector<int> DiceFor(Device& d, int ground) {
    // A die belongs to the bomber pair of the same index, and dice without a pair stay at 2. With
    // ground 5, pair 0 on the attacked piece and pair 1 on a neighbour, the result is 2, 6, 5, 2,
    // 2, 2.
    std::vector<int> dice(6, 2);
    dice[2] = ground;
    const std::vector<BomberPair> pairs = d.game.Data->GetAllBomberPair();
    for (std::size_t i = 0; i < pairs.size() && i < dice.size(); ++i) {
        const BomberPair& p = pairs[i];
        if (p.Goal != d.game.UnderAttack) dice[i] = 6;
    }
    return dice;
}

// In a preparation step, the side whose step it is drops an aircraft that bombs there on an
// enemy piece of the battle area other than the attacked one, a reduced one first, as a player
// would drag it. Returns whether one was placed.
bool BombNeighbour(Device& d) {
    Game& g = d.game;
    const bool prepares = g.Phase == Phases::PrepareAggressor || g.Phase == Phases::PrepareDefender;
    if (!prepares || g.ActiveSide != g.Player_OnPC() || g.HexUnderAttack < 0 ||
        !d.screenMain.panAvia.shown)
        return false;
    const bool defends = g.Phase == Phases::PrepareDefender;
    // The wanted state is the outer loop, so every aircraft is tried on every reduced neighbour
    // before any full-strength piece is considered.
    for (const TokenState wanted : {TokenState::Half, TokenState::Strong}) {
        for (const auto& chip : d.screenMain.drags) {
            const bool bombs =
                chip->Type == ForceType::S || (defends && chip->Type == ForceType::B);
            if (!chip->chip.shown || !bombs) continue;
            for (int hex : Functions::GetNeighbours(g.HexUnderAttack)) {
                const int id = g.Hexes[static_cast<std::size_t>(hex)]->Token;
                if (id == 0 || id == g.UnderAttack) continue;
                const Token& piece = *g.Tokens.at(id);
                if (piece.Side() == g.Player_OnPC() || piece.State != wanted) continue;
                PlayerInput::DragAvia(d, chip->Id, hex);
                // The chip leaving the panel is the sign that the drop was accepted; otherwise the
                // next hex is tried.
                if (!chip->chip.shown) return true;
            }
        }
    }
    return false;
}

struct Pictures {
    int count = 0, crosses = 0, escapes = 0;
};

// Counts the cells already shown and the pictures still queued, so a report can be judged before
// it is typed out. A queued picture has no cross yet, so its Empty end state stands for one.
Pictures Count(const Device& d) {
    Pictures p;
    for (const auto& cell : d.result.pictograms) {
        if (!cell.shown) continue;
        ++p.count;
        p.crosses += cell.cross.shown ? 1 : 0;
        p.escapes += cell.escape.shown ? 1 : 0;
    }
    for (const auto& task : d.result.queue) {
        if (!task.isImage) continue;
        ++p.count;
        p.crosses += task.stateAfter == TokenState::Empty ? 1 : 0;
        p.escapes += task.isEscape ? 1 : 0;
    }
    return p;
}

}  // namespace

// Works in two passes: the shown elements are read into parts in report order, then the window is
// cleared and the parts are appended again. The queue is not read, so the report must be typed to
// its end beforehand or its remaining tasks are missed.
void ReportShot::Replay(WindowResult& w) {
    using Kind = WindowResult::ReportEntry::Kind;
    // A sprite name is the token's number, with a final h for the reduced side: "12h" gives Half
    // here, and std::stoi below reads 12 from it, stopping at the letter.
    const auto stateOf = [](const std::string& sprite) {
        return !sprite.empty() && sprite.back() == 'h' ? TokenState::Half : TokenState::Strong;
    };
    // One Append or AppendGrid of the combat code, read back from what the window shows.
    struct Part {
        int token = 0;
        bool isImage = false, isEscape = false, isGrid = false;
        TokenState before = TokenState::Empty, after = TokenState::Empty;
        std::string text;
        std::vector<TokensInfo> grid;
    };
    std::vector<Part> parts;
    bool afterPicture = false;
    for (const auto& entry : w.reportOrder) {
        if (!w.Element(entry).shown) continue;
        const auto index = static_cast<std::size_t>(entry.index);
        if (entry.kind == Kind::Line) {
            // A line right after a pictogram is that picture's text and joins its part; any other
            // line opens a part of its own. Picture, line, line thus gives two parts, the second
            // with text only.
            if (!afterPicture) parts.emplace_back();
            parts.back().text = w.outputLines[index].text;
            afterPicture = false;
            continue;
        }
        Part part;
        afterPicture = entry.kind == Kind::Pictogram;
        if (afterPicture) {
            const Pictogram& cell = w.pictograms[index];
            part.isImage = true;
            part.token = std::stoi(cell.leftToken.sprite);
            part.before = stateOf(cell.leftToken.sprite);
            // The cross decides first: a destroyed piece has no state to read from the right-hand
            // sprite.
            part.after = cell.cross.shown ? TokenState::Empty : stateOf(cell.rightToken.sprite);
            part.isEscape = cell.escape.shown;
        } else {
            part.isGrid = true;
            for (const Pictogram& cell : w.singlePictograms) {
                if (!cell.shown || cell.IsEmpty()) continue;
                TokensInfo info;
                info.Id = std::stoi(cell.leftToken.sprite);
                info.State = stateOf(cell.leftToken.sprite) == TokenState::Half ? "Half" : "Strong";
                part.grid.push_back(info);
            }
        }
        parts.push_back(std::move(part));
    }
    w.Hide();
    w.Rezzet();
    for (const Part& part : parts) {
        if (part.isGrid) {
            w.AppendGrid(part.grid);
        } else {
            w.Append(part.token, part.isImage, part.before, part.after, part.isEscape, part.text);
        }
    }
}

void ReportShot::TypeToEnd(Device& d) {
    const WindowResult& w = d.result;
    // The cap of 5000 frames ends the loop even if the typing never finishes. Both conditions are
    // needed, as a task can still be typing when the queue is already empty.
    for (int i = 0; i < 5000 && (w.isExecute || !w.queue.empty()); ++i)
        pair_->Advance(DevicePair::FRAME_SECONDS * 1000);
}

void ReportShot::TypeRetreat(Device& d) {
    const WindowResult& w = d.result;
    // SIZE_MAX means that no retreat has been seen yet. If 4 tasks wait when the picture appears,
    // the loop returns once 3 are left. With none waiting the queue cannot shrink further, so the
    // end of isExecute stops it instead.
    std::size_t waiting = SIZE_MAX;  // the queue when the retreat's picture appeared
    for (int i = 0; i < 5000 && (w.isExecute || !w.queue.empty()); ++i) {
        if (waiting == SIZE_MAX) {
            for (const Pictogram& cell : w.pictograms) {
                if (cell.shown && cell.escape.shown) waiting = w.queue.size();
            }
        } else if (w.queue.size() < waiting || !w.isExecute) {
            return;  // its line is typed: the next part has started
        }
        pair_->Advance(DevicePair::FRAME_SECONDS * 1000);
    }
}

void ReportShot::MeasureOpening(AppWindow& window, Device& d) {
    WindowResult& w = d.result;
    // A frame of the window; with `tick`, of the device's time too.
    const auto frame = [&window, &d](bool tick) {
        QElapsedTimer clock;
        clock.start();
        if (tick) d.Tick(DevicePair::FRAME_SECONDS);
        window.Driver().SyncNow();
        const QImage image = window.Window().grabWindow();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    // Hidden before the device is put in the window, so the settling frames below do not draw the
    // report and its first drawing falls into the measured frames.
    w.Hide();
    // The map as a player's window draws it: new pictures within the frame budget.
    if (MapItem* map = window.Window().findChild<MapItem*>("map"))
        map->SetRenderBudget(MapItem::FRAME_BUDGET_MS);
    window.Model().SetDevice(&d);
    // The map of this device, settled; the device's time stands still meanwhile, so that the
    // match does not go on while its report is hidden.
    for (int i = 0; i < 60; ++i) frame(false);
    Replay(w);
    std::vector<double> times;
    // Runs until the fade-in is over, but for at least 10 and at most 60 frames, so times is never
    // empty when its front and maximum are taken.
    for (int i = 0; i < 60 && (w.opacity < 1 || i < 10); ++i) times.push_back(frame(true));
    std::printf("report_open_ms first=%.2f max=%.2f frames=%zu\n", times.front(),
                *std::max_element(times.begin(), times.end()), times.size());
}

void ReportShot::MeasureTyping(AppWindow& window, Device& d) {
    Replay(d.result);
    window.Model().SetDevice(&d);
    std::vector<double> all, typing;  // every frame; the frames after the fade-in
    QElapsedTimer clock;
    for (int i = 0; i < 5000 && (d.result.isExecute || !d.result.queue.empty() || i < 10); ++i) {
        // Read before the tick, so the frame in which the fade-in completes is still left out of
        // the typing figures.
        const bool faded = d.result.opacity >= 1;
        clock.start();
        d.Tick(DevicePair::FRAME_SECONDS);
        window.Driver().SyncNow();
        const QImage frame = window.Window().grabWindow();
        all.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (faded) typing.push_back(all.back());
    }
    // Sorts the caller's vector in place, and the print below relies on it: after these calls
    // all.back() is the slowest frame, not the last one. An empty series gives 0.
    const auto at = [](std::vector<double>& v, int percent) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() * static_cast<std::size_t>(percent) / 100];
    };
    const double p50 = at(all, 50), p99 = at(all, 99), typingP99 = at(typing, 99);
    std::printf("report_frame_ms p50=%.2f p99=%.2f max=%.2f frames=%zu typing_p99=%.2f\n", p50, p99,
                all.back(), all.size(), typingP99);
}

ReportShot::ReportShot(const std::string& dataDir) {
    PairOptions options;
    options.dataDir = dataDir;
    options.hostName = "Иван";
    options.clientName = "Фридрих";
    options.seed = 3;
    pair_ = std::make_unique<DevicePair>(options);
    BotStyle style;
    style.maxAttacksPerPhase = 4;
    style.maxAircraftPerStep = 3;
    hostBot_ = std::make_unique<Bot>(pair_->Host(), 21, style);
    clientBot_ = std::make_unique<Bot>(pair_->Client(), 22, style);
}

// Defined here, where Bot and DevicePair are complete types, as the unique_ptr members need to
// delete them. The header declares pair_ before the bots, so it is destroyed after them.
ReportShot::~ReportShot() = default;

bool ReportShot::HasRetreatAndLoss(const Device& d) {
    const Pictures p = Count(d);
    return d.result.window.shown && p.crosses > 0 && p.escapes > 0;
}

Device* ReportShot::Reach(int maxSteps) {
    pair_->Start();
    Device* best = nullptr;
    int bestCount = 0, battles = 0;
    for (int step = 0; step < maxSteps; ++step) {
        for (Device* d : {&pair_->Host(), &pair_->Client()}) {
            Game& g = d->game;
            // Set again at every step of the preparation, so pairs added since the last step get
            // their dice too. The ground die alternates between 5 and 6 with the number of battles
            // started.
            if (g.Phase == Phases::PrepareAggressor && g.ActiveSide == g.Player_OnPC())
                g.FixedDice = DiceFor(*d, 5 + battles % 2);
        }
        for (Device* d : {&pair_->Host(), &pair_->Client()}) {
            // At most three extra bombers per device and step, with the pair settled after each
            // drop before the next target is sought.
            for (int i = 0; i < 3 && BombNeighbour(*d); ++i) pair_->Settle();
        }
        std::string done = hostBot_->Act();
        if (done.empty()) done = clientBot_->Act();
        // Neither bot had a move. With both devices back in the lobby the match is over; otherwise
        // time is advanced, and this too uses up one of maxSteps.
        if (done.empty()) {
            if (pair_->Host().lobby.screen.shown && pair_->Client().lobby.screen.shown) break;
            pair_->Advance(100);
            continue;
        }
        if (done == "go") ++battles;
        pair_->Settle();
        for (Device* d : {&pair_->Host(), &pair_->Client()}) {
            const Pictures p = Count(*d);
            if (HasRetreatAndLoss(*d)) return d;
            // Strictly more pictures are needed to replace the best so far, so on a tie the
            // earlier device stays.
            if (d->result.window.shown && p.count > bestCount) {
                best = d;
                bestCount = p.count;
            }
        }
    }
    return best;
}

}  // namespace talver
