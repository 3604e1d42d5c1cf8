/*
 * Renders single notes and hits sample by sample. Tones come from sines under an envelope or from
 * a ring of noise, drums from a sliding sine, and clicks and rumbles from filtered noise.
 * Enveloped sounds last for the hold plus the release, so that the tail fits in. Where the pitch
 * moves, phase is added up per sample, which keeps the sine free of jumps.
 */
#include "app/sound/synth/Instruments.h"

#include <cmath>
#include <numbers>

#include "app/sound/synth/Noise.h"

namespace talver::synth {

namespace {

constexpr double TAU = 2 * std::numbers::pi;

std::size_t Count(double seconds) {
    return static_cast<std::size_t>(std::max(0.0, seconds) * RATE);
}

}  // namespace

Wave Additive(double freq, double hold, const Envelope& env, const std::vector<double>& partials,
              double vibrato) {
    Wave w(hold + env.release);
    double phase = 0;
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        // The vibrato grows in after the attack, as a player's does.
        const double depth = vibrato * std::min(1.0, t / 0.3);
        phase += TAU * freq * (1 + depth * std::sin(TAU * 5.5 * t)) / RATE;
        double s = 0;
        for (std::size_t k = 0; k < partials.size(); ++k) {
            // Harmonics at or above half the sample rate would fold back as false tones;
            // frequencies rise with k, so the rest can be skipped too.
            if (freq * static_cast<double>(k + 1) >= RATE / 2.0) break;
            s += partials[k] * std::sin(phase * static_cast<double>(k + 1));
        }
        w.samples[i] = static_cast<float>(s * env.At(t, hold));
    }
    return w;
}

Wave Fm(double freq, double hold, const Envelope& env, double ratio, double index,
        double indexFall) {
    Wave w(hold + env.release);
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double idx = index * std::exp(-t / indexFall);
        const double s = std::sin(TAU * freq * t + idx * std::sin(TAU * ratio * freq * t));
        w.samples[i] = static_cast<float>(s * env.At(t, hold));
    }
    return w;
}

Wave Pluck(double freq, double seconds, double damping, uint32_t seed) {
    Wave w(seconds);
    // The ring's length sets the pitch, rounded down to whole samples; at least two keep at and
    // next apart.
    const auto period = std::max<std::size_t>(2, static_cast<std::size_t>(RATE / freq));
    std::vector<float> ring(period);
    Noise noise(seed);
    for (float& s : ring) s = noise.Next();
    std::size_t at = 0;
    for (float& out : w.samples) {
        const std::size_t next = (at + 1) % period;
        // Each pass averages neighbours, so high partials die first and the tone dulls as it
        // fades.
        const auto s = static_cast<float>(damping * 0.5 * (ring[at] + ring[next]));
        out = ring[at];
        ring[at] = s;
        at = next;
    }
    w.FadeEnds(0.004);
    return w;
}

Wave Thump(double from, double to, double seconds, double fall) {
    Wave w(seconds);
    double phase = 0;
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        // The pitch settles twice as fast as the loudness: going from 120 to 48 Hz with fall 0.12,
        // it is near 74 Hz after 0.06 s.
        const double f = to + (from - to) * std::exp(-t / (fall * 0.5));
        phase += TAU * f / RATE;
        const double attack = std::min(1.0, t / 0.002);
        w.samples[i] = static_cast<float>(std::sin(phase) * std::exp(-t / fall) * attack);
    }
    return w;
}

Wave Hiss(double hold, const Envelope& env, double brightness, uint32_t seed, bool highPass) {
    Wave w(hold + env.release);
    Noise noise(seed);
    double low = 0, slow = 0;
    for (std::size_t i = 0; i < Count(hold + env.release); ++i) {
        const double t = static_cast<double>(i) / RATE;
        low += brightness * (noise.Next() - low);
        // slow closes a twentieth of its gap to low per sample, so low minus slow keeps the quick
        // changes.
        slow += 0.05 * (low - slow);
        const double s = highPass ? low - slow : low;
        w.samples[i] = static_cast<float>(s * env.At(t, hold));
    }
    return w;
}

}  // namespace talver::synth
