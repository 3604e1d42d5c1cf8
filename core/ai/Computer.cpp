/*
 * Plays one side of the game as a person would, through taps, drags and button presses on
 * PlayerActions. Each Act call asks Decide for at most one step, returned as a short text, or as
 * an empty string when nothing was done, so a turn takes many calls. Moves are thought out on a
 * ForwardModel copy of the game, and the real board is checked again before each tap. The plan,
 * the counters and the remembered merge donor live between calls and are dropped when turn, phase
 * or active side changes.
 */
#include "core/ai/Computer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>

#include "core/device/Device.h"
#include "core/device/PlayerInput.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

namespace {

// Every value but RKKA maps to RKKA, Side::None included, so pass a real side.
Side Other(Side side) {
    return side == Side::RKKA ? Side::Germany : Side::RKKA;
}

// What taking a hex is worth to `side` in the difference of the two reported totals.
int Swing(const ForwardModel& m, Side side, int hex) {
    // A hex of honour 3 is worth 6 when the enemy holds it, since they lose 3 while we gain 3, and
    // 3 when nobody does.
    if (m.owner[hex] == side) return 0;
    return m.owner[hex] == Side::None ? m.honour[hex] : 2 * m.honour[hex];
}

// Steps from every hex to the nearest hex with honour that `side` does not own.
std::array<int, ForwardModel::HEX_COUNT> DistanceToGoals(const ForwardModel& m, Side side) {
    // A breadth-first search from all goals at once. The 99 stays on hexes no goal can reach, and
    // on the whole map when there is no goal left; the distance term is then the same everywhere
    // and favours no move.
    std::array<int, ForwardModel::HEX_COUNT> dist;
    dist.fill(99);
    std::deque<int> queue;
    for (int h = 0; h < ForwardModel::HEX_COUNT; ++h) {
        if (m.honour[h] > 0 && m.owner[h] != side) {
            dist[h] = 0;
            queue.push_back(h);
        }
    }
    while (!queue.empty()) {
        const int h = queue.front();
        queue.pop_front();
        for (int n : Functions::GetNeighbours(h)) {
            if (dist[n] > dist[h] + 1) {
                dist[n] = dist[h] + 1;
                queue.push_back(n);
            }
        }
    }
    return dist;
}

// Columns the terrain takes off an attack on a piece standing there; ChooseAttack adds the result,
// hence the negative values.
int TerrainShift(FortTypes fort) {
    switch (fort) {
        case FortTypes::City:
            return -2;
        case FortTypes::Fort:
        case FortTypes::Town:
            return -1;
        case FortTypes::None:
            break;
    }
    return 0;
}

}  // namespace

// now_ copies tune_, so tune_ must be declared before it in the class.
Computer::Computer(Device& device, ComputerLevel level, uint32_t seed, PlayerActions& hands)
    : d_(device), level_(level), tune_(TuningOf(level)), now_(tune_), rnd_(seed), hands_(hands) {}

// Levels set only what differs from the defaults in Tuning, which Greedy keeps whole. A higher
// attackColumn makes a more careful player, as ChooseAttack drops targets below it.
Computer::Tuning Computer::TuningOf(ComputerLevel level) {
    Tuning t;
    switch (level) {
        case ComputerLevel::Greedy:
            break;
        case ComputerLevel::Novice:
            t.plans = 1;
            t.noise = 2.0;  // a beginner's eye: targets chosen loosely
            t.attackColumn = 3;
            break;
        case ComputerLevel::Commander:
            t.plans = 4;
            t.mutations = 4;
            t.threatWeight = 0.5;
            t.noise = 0.3;
            t.attackColumn = 2;
            t.goalWeight = 0.4;
            break;
        case ComputerLevel::Marshal:
            t.plans = 16;
            t.mutations = 24;
            t.threatWeight = 1.0;
            t.noise = 0.3;
            t.attackColumn = 1;
            t.adjacency = 0.6;
            t.goalWeight = 0.6;
            t.guard = 1.0;
            t.aheadColumn = 1;
            t.mergeDamaged = true;
            break;
    }
    return t;
}

// Packs the three values into one number: turn 3, phase 2, side 1 gives 321. Keys stay distinct
// only while phase and side values are below 10.
int Computer::PhaseKey() const {
    const Game& g = d_.game;
    return g.Turn * 100 + static_cast<int>(g.Phase) * 10 + static_cast<int>(g.ActiveSide);
}

// Only calls that did something are timed, so idle polling does not water down the figures in
// thinkMs_.
std::string Computer::Act() {
    const auto start = std::chrono::steady_clock::now();
    std::string done = Decide();
    if (!done.empty()) {
        thinkMs_.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return done;
}

// The order of the checks matters: an open dialog is answered before the shaded screen is looked
// at, and nothing else is tried until it goes.
std::string Computer::Decide() {
    if (d_.closed) return "";
    me_ = d_.game.Player_OnPC();
    if (d_.dialog.window.shown && !d_.dialog.IsFadingOut()) return AnswerDialog();
    if (!d_.screenMain.screen.shown || PlayerInput::Shaded(d_)) return "";
    Game& g = d_.game;
    // A new phase starts afresh. Without this the old plan would count as made, and spent limits
    // on attacks, aircraft and merges would carry over.
    if (const int key = PhaseKey(); key != phaseKey_) {
        phaseKey_ = key;
        planned_ = false;
        attacks_ = aircraft_ = merges_ = 0;
        mergeDonor_ = 0;
    }
    const bool mine = g.ActiveSide == me_;
    switch (g.Phase) {
        case Phases::Movement:
            return mine ? Movement() : "";
        case Phases::PrepareDefender:
            return mine ? Prepare(true) : "";
        case Phases::PrepareAggressor:
            return mine ? Prepare(false) : "";
        case Phases::Regen:
            // Not tied to the active side: the shown button alone says whether there is something
            // to do.
            return d_.screenMain.btnRegen.shown ? Replacement() : "";
    }
    return "";
}

// Every question gets a yes except the one about ending early, which is recognised by its exact
// wording. If that text changes in the dialog, it must change here too, or the answer becomes a
// plain yes.
std::string Computer::AnswerDialog() {
    const std::string& text = d_.dialog.outputText.text;
    bool yes = true;
    if (text == "Было пройдено 5 ходов. Желаете закончить?") {
        // Stop while ahead on the reported totals.
        ForwardModel m = ForwardModel::Of(d_.game);
        // A tie answers no and plays on.
        yes = m.Total(me_) > m.Total(Other(me_));
    }
    return hands_.Answer(d_, yes) ? (yes ? "answer yes" : "answer no") : "";
}

// Spends the plan one move per call, then looks for an attack, and passes only when neither is
// left. After an attack the next call in this phase plans again for the pieces that have not
// moved.
std::string Computer::Movement() {
    Game& g = d_.game;
    if (level_ == ComputerLevel::Greedy) return GreedyMove();
    if (!planned_) Plan();
    while (!plan_.empty()) {
        const Step step = plan_.front();
        // The step leaves the plan before it is tried, so one that cannot be played is skipped and
        // never blocks the rest.
        plan_.erase(plan_.begin());
        auto it = g.Tokens.find(step.piece);
        // The board may have changed since planning: the piece can be gone, already moved or off
        // the map.
        if (it == g.Tokens.end() || it->second->WasMove || g.HexOf(*it->second) < 0) continue;
        if (d_.screenMain.pieces.at(step.piece)->IsMoving()) continue;
        hands_.TapToken(d_, step.piece);
        const Hex& cell = *g.Hexes[step.hex];
        // The model only forecast this move. The game's own route, read after the piece is tapped,
        // has the last word, and the hex must still be empty.
        if (cell.RouteLength > 0 && cell.Token == 0) {
            hands_.TapHex(d_, step.hex);
            return "move " + std::to_string(step.piece) + " to " + std::to_string(step.hex);
        }
        hands_.TapHex(d_, g.HexOf(*it->second));  // not lit after all: drop the selection
    }
    // Stops a run of attack attempts that lead nowhere. Failed taps count too, and the counter
    // returns to 0 when Decide sees a new phase key.
    if (attacks_ < 20) {
        if (const int target = ChooseAttack(); target != 0) {
            ++attacks_;
            planned_ = false;  // the battle changes the board: plan again afterwards
            if (hands_.TapToken(d_, target)) return "attack " + std::to_string(target);
        }
    }
    return hands_.Press(d_, "btnPass") ? "pass" : "";
}

// Takes the single move that gains most at once and passes when none gains anything; this level
// never attacks.
std::string Computer::GreedyMove() {
    ForwardModel m = ForwardModel::Of(d_.game);
    int bestGain = 0, bestPiece = 0, bestHex = -1, ties = 0;
    for (const ModelPiece& p : m.pieces) {
        if (p.side != me_ || p.moved || !p.OnMap()) continue;
        if (d_.screenMain.pieces.at(p.id)->IsMoving()) continue;
        for (int h : m.Reachable(p.id)) {
            const int gain = Swing(m, me_, h);
            if (gain < bestGain || gain == 0) continue;
            if (gain > bestGain) {
                bestGain = gain;
                ties = 0;
            }
            // Picks evenly among equal moves without listing them: the nth replaces the choice
            // with chance 1/n. The first is always taken, as Next(1) can only be 0. With three,
            // the first survives with 1/2 * 2/3 = 1/3, like the others.
            if (rnd_.Next(++ties) == 0) {
                bestPiece = p.id;
                bestHex = h;
            }
        }
    }
    if (bestPiece != 0) {
        hands_.TapToken(d_, bestPiece);
        const Hex& cell = *d_.game.Hexes[bestHex];
        if (cell.RouteLength > 0 && cell.Token == 0 && hands_.TapHex(d_, bestHex)) {
            return "move " + std::to_string(bestPiece) + " to " + std::to_string(bestHex);
        }
    }
    return hands_.Press(d_, "btnPass") ? "pass" : "";
}

// Searches over the order in which pieces move, since an earlier piece takes hexes from later
// ones. It tries the model's own order, then random shuffles, then small changes to the best order
// so far, and keeps the steps of the best-scored board.
void Computer::Plan() {
    planned_ = true;
    plan_.clear();
    const ForwardModel start = ForwardModel::Of(d_.game);
    // Start from the level's own values each time; otherwise the changes for being ahead would
    // pile up with every new plan.
    now_ = tune_;
    // The Wehrmacht earns a point of glory a turn: the standing counts the turns left.
    const int left = Game::TURN_MAX - start.turn + 1;
    // left includes the current turn. RKKA leading by 2 with 3 turns left gives 2 - 3 = -1, so it
    // plays as the side behind.
    const int lead =
        start.Total(me_) - start.Total(Other(me_)) + (me_ == Side::RKKA ? -left : left);
    // An even forecast counts as ahead. Marshal then asks for column 2 instead of 1 before
    // attacking.
    if (lead >= 0) {
        now_.adjacency *= tune_.aheadAdjacency;
        now_.attackColumn += tune_.aheadColumn;
    }
    std::vector<int> order;
    for (const ModelPiece& p : start.pieces) {
        if (p.side == me_ && !p.moved && p.OnMap()) order.push_back(p.id);
    }
    if (order.empty()) return;
    // Any score beats this, so the first order tried always sets plan_, even if its plan has no
    // steps.
    double bestScore = -std::numeric_limits<double>::infinity();
    std::vector<int> bestOrder;
    // Each try works on its own copy of the model, because BuildPlan moves the pieces in it.
    auto tryOrder = [&](const std::vector<int>& o) {
        ForwardModel m = start;
        std::vector<Step> steps = BuildPlan(m, o);
        const double score = Evaluate(m);
        if (score > bestScore) {
            bestScore = score;
            bestOrder = o;
            plan_ = std::move(steps);
        }
    };
    for (int i = 0; i < tune_.plans; ++i) {
        if (i > 0) {
            // A Fisher-Yates shuffle: position k - 1 is swapped with one of the first k, itself
            // included.
            for (size_t k = order.size(); k > 1; --k) {
                std::swap(order[k - 1], order[rnd_.Next(static_cast<int>(k))]);
            }
        }
        tryOrder(order);
    }
    for (int i = 0; i < tune_.mutations && bestOrder.size() > 1; ++i) {
        std::vector<int> o = bestOrder;
        const int n = static_cast<int>(o.size());
        // Both draws may give the same index and leave the order as it was. With noise on, the try
        // can still yield another plan, as BuildPlan draws new numbers.
        std::swap(o[rnd_.Next(n)], o[rnd_.Next(n)]);
        tryOrder(o);
    }
}

// Lets each piece in turn take its best hex and plays that move in m, which the caller then
// scores. Distances and enemy reach are worked out once, before the first move, and are not
// updated as pieces move.
std::vector<Computer::Step> Computer::BuildPlan(ForwardModel& m, const std::vector<int>& order) {
    std::vector<Step> steps;
    const auto dist = DistanceToGoals(m, me_);
    // Honour hexes the other side could enter next: a piece standing there keeps them.
    std::array<bool, ForwardModel::HEX_COUNT> reach{};
    if (tune_.guard > 0) {
        for (const ModelPiece& e : m.pieces) {
            if (e.side == me_ || !e.OnMap()) continue;
            for (int h : m.Reachable(e.id)) reach[h] = true;
        }
    }
    auto guard = [&](int h) { return reach[h] ? tune_.guard * 2 * m.honour[h] : 0.0; };
    for (int id : order) {
        const ModelPiece* p = m.Piece(id);
        if (!p || p->moved || !p->OnMap()) continue;
        const int from = p->hex;
        // Staying keeps the piece's place; a move earns the hex and draws nearer the goals.
        double best = -tune_.goalWeight * dist[from] + guard(from);
        // Stays -1 when no move beats standing still; an equal value also leaves the piece where
        // it is.
        int target = -1;
        for (int h : m.Reachable(id)) {
            // With goalWeight 0.6 and no guard, staying two steps from a goal is worth -1.2, while
            // entering an enemy hex of honour 3 is worth 6 - 0 = 6.
            double value = Swing(m, me_, h) - tune_.goalWeight * dist[h] + guard(h);
            if (now_.adjacency > 0 && p->type != ForceType::A) value += Adjacency(m, h);
            if (tune_.noise > 0) value += tune_.noise * rnd_.NextFloat();
            if (value > best) {
                best = value;
                target = h;
            }
        }
        if (target < 0) continue;
        // Later pieces must choose on the board this move leaves, or two could plan for the same
        // hex.
        m.Move(id, target);
        steps.push_back({id, target});
    }
    return steps;
}

// Worth of standing next to enemies that could be attacked. Each one's value is shared with our
// pieces already beside it, which spreads the pieces over targets. A 2-star enemy on honour 1
// gives 2 + 2 + 1 = 5, or 2.5 with one of ours there. The piece being weighed still counts on the
// hex it would leave.
double Computer::Adjacency(const ForwardModel& m, int hex) const {
    double sum = 0;
    for (int n : Functions::GetNeighbours(hex)) {
        const int e = m.occupant[n];
        if (e == 0 || SideOfPiece(e) == me_) continue;
        const ModelPiece* t = m.Piece(e);
        if (!t || t->defended) continue;
        int mine = 0;
        for (int k : Functions::GetNeighbours(n)) {
            if (m.occupant[k] != 0 && SideOfPiece(m.occupant[k]) == me_) ++mine;
        }
        sum += (t->star + 2 * m.honour[n] + 1.0) / (1 + mine);
    }
    return now_.adjacency * sum;
}

// The lead in totals, less what the enemy could take back. The distance term is small, 20 steps to
// a point, so it mostly decides between plans with equal totals.
double Computer::Evaluate(const ForwardModel& m) const {
    double score = m.Total(me_) - m.Total(Other(me_));
    if (tune_.threatWeight > 0) score -= tune_.threatWeight * Threat(m);
    const auto dist = DistanceToGoals(m, me_);
    for (const ModelPiece& p : m.pieces) {
        if (p.side == me_ && p.OnMap()) score -= 0.05 * dist[p.hex];
    }
    return score;
}

// Estimates the enemy's next gains by giving each of their pieces its best hex still free. The
// taken marks keep a hex that two pieces can reach from being counted twice. The result depends on
// piece order, so it is no exact maximum.
double Computer::Threat(const ForwardModel& m) const {
    const Side them = Other(me_);
    std::array<bool, ForwardModel::HEX_COUNT> taken{};
    double sum = 0;
    for (const ModelPiece& p : m.pieces) {
        if (p.side != them || !p.OnMap()) continue;
        int best = 0, bestHex = -1;
        for (int h : m.Reachable(p.id)) {
            const int gain = taken[h] ? 0 : Swing(m, them, h);
            if (gain > best) {
                best = gain;
                bestHex = h;
            }
        }
        if (bestHex >= 0) {
            taken[bestHex] = true;
            sum += best;
        }
    }
    return sum;
}

// Estimates the battle column for each target on offer and returns the id of the most valuable one
// that is good enough, or 0 for none.
int Computer::ChooseAttack() {
    Game& g = d_.game;
    // A nonzero UnderAttack means a target is already chosen.
    if (g.UnderAttackTokens.empty() || g.UnderAttack != 0) return 0;
    const ForwardModel m = ForwardModel::Of(g);
    const int weather = g.Weather == Weather::Snow || g.Weather == Weather::Cold ? -1 : 0;
    // Ground-attack aircraft each side could bring.
    int mySturm = 0, theirSturm = 0;
    for (const ModelPiece& p : m.pieces) {
        if (!p.avia || p.type != ForceType::S || p.state == TokenState::Empty) continue;
        (p.side == me_ ? mySturm : theirSturm) += 1;
    }
    int bestTarget = 0;
    double bestValue = -1;
    for (int target : g.UnderAttackTokens) {
        const ModelPiece* t = m.Piece(target);
        if (!t || !t->OnMap() || t->Strength() <= 0) continue;
        int agg = 0, myArt = 0, theirArt = 0, myPieces = 0;
        // Our artillery counts from both rings, but other pieces add strength only from the first.
        // Pieces that have already attacked, and enemy artillery that has already defended, are
        // left out.
        auto count = [&](int hex, bool firstRing) {
            const ModelPiece* a = m.occupant[hex] ? m.Piece(m.occupant[hex]) : nullptr;
            if (!a || !a->OnMap()) return;
            if (a->side == me_) {
                if (a->attacked) return;
                if (a->type == ForceType::A) {
                    ++myArt;
                } else if (firstRing) {
                    agg += a->Strength();
                    ++myPieces;
                }
            } else if (a->type == ForceType::A && !a->defended && a->id != target) {
                ++theirArt;
            }
        };
        for (int n : Functions::GetNeighbours(t->hex)) count(n, true);
        for (int n : Functions::GetRing(t->hex, 2)) count(n, false);
        // Artillery alone does not make a target: some other piece of ours with strength must
        // stand beside it.
        if (agg <= 0) continue;
        double column;
        if (t->type == ForceType::A) {
            // Artillery as a target gets a fixed column; strength, support and terrain are not
            // weighed.
            column = 5;
        } else {
            // Strength 9 against 3 gives ratio 3. With two artillery pieces and one ground-attack
            // aircraft of ours the column is 3 - 1 + 2 + 1 = 5. One enemy artillery piece, one
            // such aircraft, a town and snow take off 2 + 1 + 1 + 1, leaving 0. A lone artillery
            // piece of ours adds nothing.
            const int ratio =
                static_cast<int>(std::lround(static_cast<double>(agg) / t->Strength()));
            column = ratio - 1 + (myArt >= 2 ? myArt : 0) + std::min(mySturm, myPieces) -
                     2 * theirArt - std::min(theirSturm, 1) + TerrainShift(m.fort[t->hex]) +
                     weather;
        }
        // Uses now_, not tune_, so the stricter limit for the side ahead applies.
        if (column < now_.attackColumn) continue;
        const double value = column + t->star + 2 * m.honour[t->hex];
        if (value > bestValue) {
            bestValue = value;
            bestTarget = target;
        }
    }
    return bestTarget;
}

// Drags at most one aircraft per call, so Prepare comes back here until nothing is placed. The
// counter rises even when a drag fails, which limits the retries.
std::string Computer::PlaceAircraft(bool asDefender) {
    Game& g = d_.game;
    if (!d_.screenMain.panAvia.shown || g.HexUnderAttack < 0 || aircraft_ > 8) return "";
    // The attacked hex comes first, and a later hex must be strictly better, so ties go to it.
    std::vector<int> area{g.HexUnderAttack};
    for (int n : Functions::GetNeighbours(g.HexUnderAttack)) area.push_back(n);
    // How much a hex is worth to an aircraft of each type; 0 not worth it.
    auto worth = [&](ForceType type, int hex) {
        const int ground = g.Hexes[hex]->Token;
        const bool own = ground != 0 && SideOfPiece(ground) == me_;
        switch (type) {
            case ForceType::S:
                if (asDefender) return hex == g.HexUnderAttack ? 3 : ground == 0 ? 1 : 0;
                return own ? 3 : ground == 0 ? 1 : 0;
            case ForceType::B:
                return 2;  // IsValid leaves only the hexes where it bombs
            default:
                return ground == 0 ? 2 : own && hex != g.HexUnderAttack ? 1 : 0;
        }
    };
    for (auto& chip : d_.screenMain.drags) {
        if (!chip->chip.shown) continue;
        auto it = g.Tokens.find(chip->Id);
        if (it == g.Tokens.end()) continue;
        int best = 0, bestHex = -1;
        for (int hex : area) {
            if (!g.IsValid(chip->Id, hex)) continue;
            const int w = worth(it->second->Type, hex);
            if (w > best) {
                best = w;
                bestHex = hex;
            }
        }
        if (bestHex < 0) continue;
        ++aircraft_;
        if (hands_.DragAvia(d_, chip->Id, bestHex)) {
            return "aircraft " + std::to_string(chip->Id) + " to " + std::to_string(bestHex);
        }
    }
    // Above the limit of 8, so further calls in this phase return at once; a new phase sets it
    // back to 0.
    aircraft_ = 99;  // nothing more to place
    return "";
}

// Goes through the preparation in order, one action per call: ticked artillery, aircraft, then the
// button that ends it. Pressing earlier would start the battle without the aircraft.
std::string Computer::Prepare(bool asDefender) {
    Game& g = d_.game;
    if (!asDefender) {
        // One artillery piece alone turns the battle into its strike: take it out.
        std::vector<int> art;
        for (auto& [id, token] : g.Tokens) {
            if (token->Side() == me_ && token->Type == ForceType::A && token->IsVisibleCheck() &&
                token->IsCheck) {
                art.push_back(id);
            }
        }
        if (art.size() == 1 && hands_.TapToken(d_, art.front())) {
            return "untick " + std::to_string(art.front());
        }
    }
    if (auto done = PlaceAircraft(asDefender); !done.empty()) return done;
    if (asDefender) return hands_.Press(d_, "btnReady") ? "ready" : "";
    if (d_.screenMain.btnGo.shown) return hands_.Press(d_, "btnGo") ? "go" : "";
    // With no go button the attack cannot proceed, so the target is tapped to call it off. If a
    // dialog comes up, AnswerDialog says yes on a later call.
    return hands_.TapToken(d_, g.UnderAttack) ? "ask to cancel" : "";
}

// A merge takes two calls: the first selects the damaged piece and remembers its donor, the second
// taps the donor.
std::string Computer::Replacement() {
    Game& g = d_.game;
    // Two damaged pieces make one at full strength, free of glory: the donor leaves the map
    // without paying its stars to the other side, as it would if destroyed in battle.
    if (tune_.mergeDamaged && merges_ < 6) {
        // Counts calls, not merges, so six allow three full merges.
        ++merges_;
        if (g.SelectedToken) {
            const int donor = mergeDonor_;
            // Cleared before the tap, so a donor that is refused is not tried again; the next call
            // finds no donor and ends the phase.
            mergeDonor_ = 0;
            if (donor != 0 && hands_.TapToken(d_, donor)) return "donor " + std::to_string(donor);
        } else if (auto [damaged, donor] = MergePair(); damaged != 0) {
            mergeDonor_ = donor;
            if (hands_.TapToken(d_, damaged)) return "select " + std::to_string(damaged);
        }
    }
    return hands_.Press(d_, "btnRegen") ? "replacement done" : "";
}

// Returns the first fitting pair in model order, damaged piece first, not the best one. Zeros mean
// there is none, which Replacement tests for.
std::pair<int, int> Computer::MergePair() const {
    const ForwardModel m = ForwardModel::Of(d_.game);
    auto fits = [](const ModelPiece& damaged, const ModelPiece& donor) {
        const bool typeFits = donor.type == ForceType::T
                                  ? damaged.type == ForceType::C || damaged.type == ForceType::I ||
                                        damaged.type == ForceType::T
                                  : donor.type == damaged.type;
        return typeFits && donor.star >= damaged.star;
    };
    for (const ModelPiece& a : m.pieces) {
        if (a.side != me_ || !a.OnMap() || a.state != TokenState::Half) continue;
        for (const ModelPiece& b : m.pieces) {
            if (b.id == a.id || b.side != me_ || !b.OnMap() || b.state != TokenState::Half) {
                continue;
            }
            if (fits(a, b)) return {a.id, b.id};
        }
    }
    return {0, 0};
}

}  // namespace talver
