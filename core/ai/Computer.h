#pragma once
// The computer opponent: a player that decides from its own device's state and acts only
// through what a player can do on screen (PlayerActions), one action per call, as the bot does.
// In its movement phase it plans the whole phase's moves on a ForwardModel: many candidate
// plans (piece orders and targets drawn with noise, then the best order mutated), each judged by
// the reported totals it leaves, by what the other side could take back in its next phase and
// by how near its pieces stand to the hexes still to take. A piece's target weighs the honour it
// gains, the goals it nears, the threatened honour hex it holds and the attacks it prepares.
// It attacks where the combat table's column (strengths, supports, terrain, weather) is high
// enough, more carefully while ahead, and supports its battles with its aircraft by role.
//
// Levels: Greedy takes, one order at a time, the move that gains most honour at once and never
// attacks (the yardstick); 1, 2 and 3 plan with more candidates and weigh more of the above.

#include <cstdint>
#include <string>
#include <utility>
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
        int plans = 1;              // candidate plans per phase
        int mutations = 0;          // mutations of the best plan
        double threatWeight = 0;    // weight of what the other side could take back
        double noise = 0;           // noise in the targets of a candidate
        double attackColumn = 99;   // least table column worth an attack
        double adjacency = 0;       // worth of standing next to an enemy piece worth attacking
        double goalWeight = 0.3;    // worth of a step nearer the hexes still to take
        double guard = 0;           // worth of standing on an honour hex the other side could reach
        bool mergeDamaged = false;  // merges two damaged pieces in the replacement phase
        double aheadAdjacency = 1;  // share of `adjacency` kept while ahead on the totals
        double aheadColumn = 0;     // columns added to `attackColumn` while ahead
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
    // What standing on hex is worth for the attacks it prepares.
    double Adjacency(const ForwardModel& m, int hex) const;
    // What the other side could take back with its next phase's moves.
    double Threat(const ForwardModel& m) const;
    // The best attack to declare now, 0 for none.
    int ChooseAttack();
    std::string PlaceAircraft(bool asDefender);
    int PhaseKey() const;
    // A damaged own piece and a damaged donor for it, {0, 0} when there is none.
    std::pair<int, int> MergePair() const;

    Device& d_;
    ComputerLevel level_;
    Tuning tune_;
    Tuning now_;  // tune_ as this phase's standing on the totals makes it
    Random rnd_;
    PlayerActions& hands_;
    Side me_ = Side::None;
    int phaseKey_ = -1;
    bool planned_ = false;
    std::vector<Step> plan_;
    int attacks_ = 0;
    int merges_ = 0;      // merges tried in this replacement phase
    int mergeDonor_ = 0;  // the donor of the merge whose damaged piece is being selected
    int aircraft_ = 0;
    std::vector<double> thinkMs_;
};

}  // namespace talver
