#pragma once
// An attack-decay-sustain-release envelope: the loudness of a note over time.

#include <algorithm>

namespace talver::synth {

struct Envelope {
    double attack = 0.01;  // seconds from silence to full level
    double decay = 0.1;    // seconds from full level down to sustain
    double sustain = 0.7;  // level held while the note is held, 0..1
    double release = 0.1;  // seconds from the held level to silence after the note ends

    // The level t seconds after the note began, for a note held `hold` seconds.
    double At(double t, double hold) const {
        if (t < 0) return 0;
        if (t >= hold) {
            const double fall = release > 0 ? 1 - (t - hold) / release : 0;
            return Held(hold) * std::max(0.0, fall);
        }
        return Held(t);
    }

  private:
    double Held(double t) const {
        if (t < attack) return t / attack;
        if (t < attack + decay) return 1 - (1 - sustain) * (t - attack) / decay;
        return sustain;
    }
};

}  // namespace talver::synth
