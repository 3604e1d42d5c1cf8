#pragma once
// The computer opponent: a player that decides from its own device's state and acts only
// through what a player can do on screen (PlayerActions), one action per call, as the bot does.
// In its movement phase it plans the whole phase's moves on a ForwardModel: many candidate
// plans (piece order and targets drawn with noise, then mutated), each judged by the hex scores
// it leaves and by what the other side could take back in its next phase; it attacks where
// its neighbours' strength outweighs the target's; it supports its battles with its aircraft.
//
// Levels: Greedy takes, one order at a time, the move that gains most honour at once and never
// attacks (the yardstick); 1, 2 and 3 plan with more candidates and look further.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ai/ForwardModel.h"
#include "core/data/ComonTypes.h"
#include "core/device/PlayerActions.h"
#include "net/util/Random.h"

namespace talver {

class Device;

enum class ComputerLevel { Greedy = 0, Novice = 1, Commander = 2, Marshal = 3 };

class Computer {
  public:
    // `hands` (outliving the computer) perform its actions.
    Computer(Device& device, ComputerLevel level, uint32_t seed,
             PlayerActions& hands = PlayerActions::Direct());

    // Makes one action if the screen allows one now. Returns what was done ("" for nothing).
    std::string Act();
    // Milliseconds spent deciding each action that was made.
    const std::vector<double>& ThinkMs() const { return thinkMs_; }

  private:
    struct Step {
        int piece = 0;
        int hex = 0;
    };
    struct Tuning {
        int plans = 1;             // candidate plans per phase
        int mutations = 0;         // mutations of the best plan
        double threatWeight = 0;   // weight of what the other side could take back
        double noise = 0;          // noise in the targets of a candidate
        double attackColumn = 99;  // least table column worth an attack
    };
    static Tuning TuningOf(ComputerLevel level);

    std::string Decide();
    std::string AnswerDialog();
    std::string Movement();
    std::string Prepare(bool asDefender);
    std::string Replacement();
    std::string GreedyMove();
    // The plan of the rest of this movement phase.
    void Plan();
    // A plan built on `m`: the pieces in `order`, each sent to its best hex.
    std::vector<Step> BuildPlan(ForwardModel& m, const std::vector<int>& order);
    double Evaluate(const ForwardModel& m) const;
    // What the other side could take back with its next phase's moves.
    double Threat(const ForwardModel& m) const;
    // The best attack to declare now, 0 for none.
    int ChooseAttack();
    std::string PlaceAircraft(bool asDefender);
    int PhaseKey() const;

    Device& d_;
    ComputerLevel level_;
    Tuning tune_;
    Random rnd_;
    PlayerActions& hands_;
    Side me_ = Side::None;
    int phaseKey_ = -1;
    bool planned_ = false;
    std::vector<Step> plan_;
    int attacks_ = 0;
    int aircraft_ = 0;
    std::vector<double> thinkMs_;
};

}  // namespace talver
