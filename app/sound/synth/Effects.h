#pragma once
// The sound effects: the moves of the four piece types, the three battle fanfares and the
// typewriter (a key, the carriage return and a long stretch of typing that loops).

#include <vector>

#include "app/sound/synth/Clip.h"

namespace talver::synth {

std::vector<Clip> EffectClips();

}  // namespace talver::synth
