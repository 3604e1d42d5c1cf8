#pragma once
// A named clip of the game: its resource name (without ".wav") and its sound.

#include <string>

#include "app/sound/synth/Wave.h"

namespace talver::synth {

struct Clip {
    std::string name;  // e.g. "move_tank"
    Wave wave;
};

}  // namespace talver::synth
