/*
 * Turns the game's phase and sides into the header line and the hints for this device's player.
 * The Device overload of Of gathers the four inputs and passes them to the plain one, which holds
 * the rules. Key packs the same four inputs into one number, so an input added to Of has to be
 * added to Key as well.
 */
#include "app/window/TurnStatus.h"

#include "core/device/Device.h"

namespace talver {

namespace {

QString PhaseName(Phases phase) {
    switch (phase) {
        case Phases::Movement:
            return "передвижение";
        case Phases::PrepareDefender:
            return "подготовка к обороне";
        case Phases::PrepareAggressor:
            return "подготовка к атаке";
        case Phases::Regen:
            return "пополнение";
    }
    return {};
}

// True only when the panel is shown and at least one visible chip still lies in it; a chip moved
// out of the panel no longer counts.
bool Aviation(const ScreenMain& s) {
    if (!s.panAvia.shown) return false;
    for (const auto& chip : s.drags) {
        if (chip->chip.shown && chip->inPanel) return true;
    }
    return false;
}

}  // namespace

// In Regen with active None the player may act and gets the "regen" hint. Once this side has
// ended, active is the other side: the text says so and the hints stay empty.
TurnStatus TurnStatus::Of(Phases phase, Side active, Side mine, bool aviation) {
    TurnStatus s;
    // In replacement both players act until one of them ends; then the other one alone.
    s.mine = phase == Phases::Regen ? active == Side::None || active == mine : active == mine;
    s.text = (s.mine ? "Ваш ход: " : "Ход противника: ") + PhaseName(phase);
    if (phase == Phases::Regen && active == mine) s.text += ", противник уже закончил";
    if (phase == Phases::Regen && !s.mine) s.text += ", вы закончили";
    if (!s.mine) return s;
    switch (phase) {
        case Phases::Movement:
            s.hints = {"movement"};
            break;
        case Phases::PrepareDefender:
        case Phases::PrepareAggressor:
            s.hints = {"attack"};
            if (aviation) s.hints.push_back("aviation");
            break;
        case Phases::Regen:
            s.hints = {"regen"};
            break;
    }
    return s;
}

TurnStatus TurnStatus::Of(const Device& d) {
    const Game& g = d.game;
    return Of(g.Phase, g.ActiveSide, g.Player_OnPC(), Aviation(d.screenMain));
}

// Each side has room for values 0 to 3 before it runs into the next field, and aviation takes the
// lowest bit. Phase 2, active 1, player 2 with aviation gives 128 + 16 + 8 + 1 = 153.
int TurnStatus::Key(const Device& d) {
    const Game& g = d.game;
    return static_cast<int>(g.Phase) * 64 + static_cast<int>(g.ActiveSide) * 16 +
           static_cast<int>(g.Player_OnPC()) * 4 + (Aviation(d.screenMain) ? 1 : 0);
}

}  // namespace talver
