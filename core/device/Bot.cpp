/*
 * Plays one side by random choices, reading the game and screen state and acting through hands_.
 * Act is the entry: an open dialog is answered first, then the phase selects Movement, Prepare or
 * Replacement. Each of these rolls the dice for optional actions, limited by per-phase counters,
 * and falls through to the button that ends the step. The counters rise on attempts rather than
 * successes, so the bot can't try the same thing forever.
 */
#include "core/device/Bot.h"

#include <vector>

#include "core/device/Device.h"
#include "core/device/PlayerInput.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

namespace {

// The picture of a piece, as the player sees it.
const TokenPicture& PictureOf(const Device& d, int id) {
    return *d.screenMain.pieces.at(id);
}

}  // namespace

Bot::Bot(Device& device, uint32_t seed, BotStyle style, PlayerActions& hands)
    : d_(device), rnd_(seed), style_(style), hands_(hands) {}

void Bot::NewPhaseIfChanged() {
    const Game& g = d_.game;
    // Packs the three values into one number: turn 3, phase value 2 and side value 1 give 321.
    // Keys stay distinct as long as the phase and side values each fit in one digit.
    const int key = g.Turn * 100 + static_cast<int>(g.Phase) * 10 + static_cast<int>(g.ActiveSide);
    if (key == phaseKey_) return;
    phaseKey_ = key;
    moves_ = attacks_ = toggles_ = aircraft_ = regens_ = 0;
}

std::string Bot::Act() {
    if (d_.closed) return "";
    // Comes before the screen checks, so an open dialog is answered whatever lies beneath it. One
    // that is fading out has had its answer and is not answered again.
    if (d_.dialog.window.shown && !d_.dialog.IsFadingOut()) return AnswerDialog();
    if (!d_.screenMain.screen.shown || PlayerInput::Shaded(d_)) return "";
    NewPhaseIfChanged();
    const Game& g = d_.game;
    const bool mine = g.ActiveSide == g.Player_OnPC();
    switch (g.Phase) {
        case Phases::Movement:
            return mine ? Movement() : "";
        case Phases::PrepareDefender:
            return mine ? Prepare(true) : "";
        case Phases::PrepareAggressor:
            return mine ? Prepare(false) : "";
        // Whose turn it is doesn't matter here; the visible button decides whether this player may
        // act.
        case Phases::Regen:
            return d_.screenMain.btnRegen.shown ? Replacement() : "";
    }
    return "";
}

std::string Bot::AnswerDialog() {
    const std::string& text = d_.dialog.outputText.text;
    // Stays true for a dialog without a "no" button, where there is nothing to choose.
    bool yes = true;
    if (text == "Было пройдено 5 ходов. Желаете закончить?") {
        yes = style_.endAfterTurn5;
    } else if (d_.dialog.btnNo.shown) {
        // Agreeing to cancel a fight gets 30 chances in 100 against 80 for other questions, so
        // most fights go on.
        yes = Chance(text.find("Отменить бой") != std::string::npos ? 30 : 80);
    }
    return hands_.Answer(d_, yes) ? (yes ? "answer yes" : "answer no") : "";
}

std::string Bot::Movement() {
    Game& g = d_.game;
    std::vector<int> targets = g.UnderAttackTokens;
    if (!targets.empty() && attacks_ < style_.maxAttacksPerPhase && Chance(35)) {
        const int target = targets[rnd_.Next(static_cast<int>(targets.size()))];
        // Counted before the tap, so a refused one uses up the allowance too; control then goes on
        // to the moves.
        ++attacks_;
        if (hands_.TapToken(d_, target)) return "attack " + std::to_string(target);
    }
    // Even with moves left, 15 calls in 100 skip this block and go straight to the pass button.
    if (moves_ < style_.maxMovesPerPhase && Chance(85)) {
        std::vector<Token*> pieces;
        for (auto& [id, token] : g.Tokens) {
            if (token->Side() == g.Player_OnPC() && !token->IsAvia && PictureOf(d_, id).active &&
                !token->WasMove && !PictureOf(d_, id).IsMoving()) {
                pieces.push_back(token);
            }
        }
        ++moves_;
        if (!pieces.empty()) {
            Token& piece = *pieces[rnd_.Next(static_cast<int>(pieces.size()))];
            // The tap selects the piece, and its outcome is read from the board: free cells with a
            // positive RouteLength are the possible destinations. The scan must therefore follow
            // the tap.
            hands_.TapToken(d_, piece.Id);
            std::vector<int> lit;
            for (Hex* cell : g.Hexes) {
                if (cell->RouteLength > 0 && cell->Token == 0) lit.push_back(cell->Index);
            }
            if (!lit.empty()) {
                const int hex = lit[rnd_.Next(static_cast<int>(lit.size()))];
                hands_.TapHex(d_, hex);
                return "move " + std::to_string(piece.Id) + " to " + std::to_string(hex);
            }
            hands_.TapHex(d_, g.HexOf(piece));  // nothing lit: drop the selection
        }
    }
    return hands_.Press(d_, "btnPass") ? "pass" : "";
}

std::string Bot::TapRandomOwnCheckedPiece() {
    Game& g = d_.game;
    std::vector<int> candidates;
    for (auto& [id, token] : g.Tokens) {
        // The attacked piece is left out because tapping it asks to cancel the fight, as the end
        // of Prepare does on purpose.
        if (token->Side() == g.Player_OnPC() && token->IsVisibleCheck() && id != g.UnderAttack) {
            candidates.push_back(id);
        }
    }
    if (candidates.empty()) return "";
    const int id = candidates[rnd_.Next(static_cast<int>(candidates.size()))];
    return hands_.TapToken(d_, id) ? "tick " + std::to_string(id) : "";
}

std::string Bot::PlaceRandomAircraft() {
    Game& g = d_.game;
    std::vector<int> chips;
    for (auto& chip : d_.screenMain.drags) {
        if (chip->chip.shown) chips.push_back(chip->Id);
    }
    // A negative HexUnderAttack means there is no attacked hex to aim at.
    if (chips.empty() || g.HexUnderAttack < 0) return "";
    // The aircraft may go to the attacked hex or one of its neighbours, each with equal chance.
    std::vector<int> area{g.HexUnderAttack};
    for (int n : Functions::GetNeighbours(g.HexUnderAttack)) area.push_back(n);
    const int id = chips[rnd_.Next(static_cast<int>(chips.size()))];
    const int hex = area[rnd_.Next(static_cast<int>(area.size()))];
    return hands_.DragAvia(d_, id, hex)
               ? "aircraft " + std::to_string(id) + " to " + std::to_string(hex)
               : "";
}

std::string Bot::Prepare(bool asDefender) {
    if (toggles_ < style_.maxTogglesPerStep && Chance(30)) {
        ++toggles_;
        if (auto done = TapRandomOwnCheckedPiece(); !done.empty()) return done;
    }
    if (aircraft_ < style_.maxAircraftPerStep && d_.screenMain.panAvia.shown && Chance(50)) {
        ++aircraft_;
        if (auto done = PlaceRandomAircraft(); !done.empty()) return done;
    }
    // Only the attacker takes aircraft back, and rarely. The counter isn't lowered by it, so the
    // allowance for placing stays spent.
    if (!asDefender && aircraft_ > 0 && Chance(5) && hands_.Press(d_, "btnResetAvia")) {
        return "reset aircraft";
    }
    if (asDefender) return hands_.Press(d_, "btnReady") ? "ready" : "";
    // With the button visible, 85 calls in 100 start the fight; the rest, and those with it
    // hidden, go on to the cancel tap.
    if (d_.screenMain.btnGo.shown && Chance(85)) return hands_.Press(d_, "btnGo") ? "go" : "";
    // Cancel: tap the attacked piece; the question is answered on the next call.
    return hands_.TapToken(d_, d_.game.UnderAttack) ? "ask to cancel" : "";
}

std::string Bot::Replacement() {
    Game& g = d_.game;
    // Failing this roll ends the replacements at once, so the allowance is an upper limit that is
    // often not reached.
    if (regens_ < style_.maxRegensPerPhase && Chance(60)) {
        ++regens_;
        // With a chip panel open, take a chip.
        if (d_.screenMain.panRegen.shown) {
            std::vector<int> chips;
            for (size_t i = 0; i < d_.screenMain.regenButtons.size(); ++i) {
                // Collects positions in regenButtons, not piece ids, since the chip is tapped by
                // its position.
                if (d_.screenMain.regenButtons[i]->chip.shown) chips.push_back(static_cast<int>(i));
            }
            if (!chips.empty()) {
                const int index = chips[rnd_.Next(static_cast<int>(chips.size()))];
                if (hands_.TapRegenChip(d_, index)) return "chip " + std::to_string(index);
            }
        }
        // A damaged own piece selected: try a donor from the map.
        if (g.SelectedToken && Chance(50)) {
            std::vector<int> donors;
            for (auto& [id, token] : g.Tokens) {
                // The selected piece can't be its own donor.
                if (token->Side() == g.Player_OnPC() && PictureOf(d_, id).active &&
                    !token->IsAvia && token != g.SelectedToken) {
                    donors.push_back(id);
                }
            }
            if (!donors.empty()) {
                const int donor = donors[rnd_.Next(static_cast<int>(donors.size()))];
                if (hands_.TapToken(d_, donor)) return "donor " + std::to_string(donor);
            }
        }
        // Select a damaged own piece, or open a free reinforcement hex.
        std::vector<int> damaged, hexes;
        for (auto& [id, token] : g.Tokens) {
            if (token->Side() == g.Player_OnPC() && PictureOf(d_, id).active && !token->IsAvia &&
                PictureOf(d_, id).image.sprite.back() == 'h') {
                damaged.push_back(id);
            }
        }
        for (Hex* cell : g.Hexes) {
            if (cell->IsRegenEnable) hexes.push_back(cell->Index);
        }
        // With both kinds on offer, each is tried first half the time; with only one, that one is
        // taken. A refused tap on a piece still leaves the hexes to try.
        if (!damaged.empty() && (hexes.empty() || Chance(50))) {
            const int id = damaged[rnd_.Next(static_cast<int>(damaged.size()))];
            if (hands_.TapToken(d_, id)) return "select " + std::to_string(id);
        }
        if (!hexes.empty()) {
            const int hex = hexes[rnd_.Next(static_cast<int>(hexes.size()))];
            if (hands_.TapHex(d_, hex)) return "open hex " + std::to_string(hex);
        }
    }
    return hands_.Press(d_, "btnRegen") ? "replacement done" : "";
}

}  // namespace talver
