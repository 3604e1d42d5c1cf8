#pragma once
// A player that acts only through what a player can do on screen (taps, drags, buttons,
// dialog answers), choosing at random among the legal actions of the moment. One call makes at
// most one action; the caller lets the devices settle in between.

#include <cstdint>
#include <string>

#include "core/data/ComonTypes.h"
#include "core/device/PlayerActions.h"
#include "net/util/Random.h"

namespace talver {

class Device;

struct BotStyle {
    int maxMovesPerPhase = 6;    // moves before the bot thinks of passing
    int maxAttacksPerPhase = 2;  // attacks declared per movement phase
    int maxTogglesPerStep = 2;   // tick changes in one preparation step
    int maxAircraftPerStep = 2;  // aircraft placed in one preparation step
    int maxRegensPerPhase = 3;   // replacements per replacement phase
    bool endAfterTurn5 = false;  // the answer to the turn-5 question
};

class Bot {
  public:
    // `hands` (outliving the bot) perform the actions it chooses; PlayerInput's by default.
    Bot(Device& device, uint32_t seed, BotStyle style = {},
        PlayerActions& hands = PlayerActions::Direct());

    // Makes one action if the screen allows one now. Returns what was done ("" for nothing).
    std::string Act();

  private:
    std::string AnswerDialog();
    std::string Movement();
    std::string Prepare(bool asDefender);
    std::string Replacement();
    std::string TapRandomOwnCheckedPiece();
    std::string PlaceRandomAircraft();
    bool Chance(int percent) { return rnd_.Next(100) < percent; }
    void NewPhaseIfChanged();

    Device& d_;
    Random rnd_;
    BotStyle style_;
    PlayerActions& hands_;
    // Counters of the current phase, reset when the phase, turn or active side changes.
    int phaseKey_ = -1;
    int moves_ = 0, attacks_ = 0, toggles_ = 0, aircraft_ = 0, regens_ = 0;
};

}  // namespace talver
