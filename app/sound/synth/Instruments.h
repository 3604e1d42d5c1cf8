#pragma once
// The instruments of the synthesiser: each renders one note into a new wave. Frequencies in
// hertz, times in seconds. Everything is deterministic: noise comes from a seed.

#include <cstdint>
#include <vector>

#include "app/sound/synth/Envelope.h"
#include "app/sound/synth/Wave.h"

namespace talver::synth {

// Additive synthesis: harmonics of freq with the given amplitudes (the first is the
// fundamental), under the envelope, with a vibrato of `vibrato` (relative depth) at 5.5 Hz.
Wave Additive(double freq, double hold, const Envelope& env, const std::vector<double>& partials,
              double vibrato = 0);
// Two-operator FM: a carrier at freq modulated at ratio*freq with an index that falls from
// `index` with the time constant `indexFall`.
Wave Fm(double freq, double hold, const Envelope& env, double ratio, double index,
        double indexFall);
// A plucked string (Karplus-Strong) sounding for `seconds`; `damping` near 1 rings longer.
Wave Pluck(double freq, double seconds, double damping, uint32_t seed);
// A drum or a detonation: a sine sliding from `from` to `to` hertz, decaying with the time
// constant `fall`.
Wave Thump(double from, double to, double seconds, double fall);
// Filtered noise under the envelope; `brightness` 0..1 is the one-pole low-pass coefficient
// (1 = white). `highPass` removes the low end (a click rather than a rumble).
Wave Hiss(double hold, const Envelope& env, double brightness, uint32_t seed,
          bool highPass = false);

}  // namespace talver::synth
