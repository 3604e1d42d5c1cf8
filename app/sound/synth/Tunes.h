#pragma once
// The music: three pieces of our own, written out as notes and played by the synthesiser. The
// game plays them in the order given.

#include <vector>

#include "app/sound/synth/Clip.h"

namespace talver::synth {

std::vector<Clip> MusicClips();

}  // namespace talver::synth
