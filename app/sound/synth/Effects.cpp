#include "app/sound/synth/Effects.h"

#include <cmath>
#include <numbers>

#include "app/sound/synth/Instruments.h"
#include "app/sound/synth/Noise.h"
#include "app/sound/synth/Score.h"

namespace talver::synth {

namespace {

constexpr double TAU = 2 * std::numbers::pi;

// One key of the typewriter: the type bar's click and the platen's knock.
Wave Key(uint32_t seed, double weight) {
    Wave w;
    w.Mix(Hiss(0.004, {0.0005, 0.01, 0.2, 0.02}, 0.85, seed, true), 0, 0.9);
    w.Mix(Thump(1900 + 40.0 * (seed % 7), 1300, 0.03, 0.006), 0, 0.25);
    w.Mix(Thump(320, 190, 0.06, 0.014), 0.004, 0.45 * weight);
    return w;
}

Wave TyperKey() {
    Wave w = Key(3, 1.0);
    w.Normalise(0.8);
    return w;
}

Wave TyperEnter() {
    Wave w;
    for (int i = 0; i < 9; ++i) w.Mix(Key(40 + i, 0.2), 0.04 * i, 0.35 + 0.03 * i);
    // The margin bell.
    w.Mix(Fm(2093, 0.9, {0.001, 0.9, 0.0, 0.05}, 1.41, 1.6, 0.25), 0.42, 0.45);
    w.Mix(Key(60, 1.6), 0.46, 0.9);
    w.FadeEnds(0.002);
    w.Normalise(0.8);
    return w;
}

// Irregular typing with a space now and then; about seven seconds, made to loop.
Wave TyperLong() {
    Wave w(7.0);
    Noise n(11);
    double at = 0.02;
    int sinceSpace = 0;
    while (at < 6.85) {
        const bool space = sinceSpace > 3 && n.Unit() < 0.18;
        w.Mix(Key(100 + static_cast<uint32_t>(at * 1000), space ? 1.8 : 1.0), at,
              space ? 0.8 : 0.55 + 0.3 * n.Unit());
        sinceSpace = space ? 0 : sinceSpace + 1;
        at += 0.085 + 0.13 * n.Unit() * n.Unit() + (space ? 0.08 : 0);
    }
    w.samples.resize(static_cast<std::size_t>(7.0 * RATE));
    w.Normalise(0.75);
    return w;
}

// A boot on a dirt road.
Wave Step(uint32_t seed) {
    Wave w;
    w.Mix(Hiss(0.04, {0.003, 0.05, 0.3, 0.08}, 0.22, seed), 0, 1.0);
    w.Mix(Thump(95, 55, 0.12, 0.035), 0, 0.6);
    return w;
}

Wave MoveInfantry() {
    Wave w;
    for (int i = 0; i < 8; ++i) {
        w.Mix(Step(200 + i), 0.22 * i + 0.01 * (i % 2), i % 2 ? 0.8 : 1.0);
        // Kit rattling on every other step.
        if (i % 2 == 0)
            w.Mix(Hiss(0.02, {0.001, 0.03, 0.2, 0.05}, 0.9, 300 + i, true), 0.22 * i + 0.03, 0.12);
    }
    w.Normalise(0.75);
    w.FadeEnds(0.01);
    return w;
}

// One hoof on hard ground.
Wave Hoof(uint32_t seed) {
    Wave w;
    w.Mix(Thump(230, 140, 0.09, 0.022), 0, 0.8);
    w.Mix(Hiss(0.012, {0.001, 0.02, 0.2, 0.03}, 0.55, seed, true), 0, 0.7);
    return w;
}

Wave MoveCavalry() {
    Wave w;
    for (int bar = 0; bar < 4; ++bar) {
        const double at = 0.38 * bar;
        w.Mix(Hoof(400 + bar), at, 0.6);
        w.Mix(Hoof(410 + bar), at + 0.075, 0.75);
        w.Mix(Hoof(420 + bar), at + 0.16, 1.0);
    }
    w.Normalise(0.75);
    w.FadeEnds(0.01);
    return w;
}

// A rough engine: a low buzz whose pitch goes from `from` to `to`, pulsing with its cylinders.
Wave Engine(double from, double to, double seconds, double pulse) {
    Wave w(seconds);
    double phase = 0;
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double f = from + (to - from) * t / seconds;
        phase += TAU * f / RATE;
        double s = 0;
        for (int k = 1; k <= 9; ++k) s += std::sin(phase * k) / (0.6 + k);
        const double throb = 0.7 + 0.3 * std::sin(TAU * pulse * t);
        const double fade = std::min({1.0, t / 0.25, (seconds - t) / 0.45});
        w.samples[i] = static_cast<float>(s * throb * fade);
    }
    return w;
}

Wave MoveTank() {
    Wave w = Engine(38, 52, 2.3, 11);
    // The tracks clattering over their wheels.
    for (int i = 0; i < 28; ++i) {
        const double fade = std::min(1.0, (27 - i) / 6.0);
        w.Mix(Hiss(0.01, {0.001, 0.02, 0.2, 0.03}, 0.7, 500 + i, true), 0.15 + 0.072 * i,
              0.25 * fade);
    }
    w.Normalise(0.8);
    return w;
}

Wave MoveArtillery() {
    Wave w;
    // Heavy wheels on a rutted road, a creak of the carriage, the team at a trot.
    w.Mix(Hiss(1.6, {0.3, 0.2, 0.8, 0.5}, 0.015, 600), 0, 2.2);
    for (int i = 0; i < 3; ++i)
        w.Mix(Fm(520 + 60.0 * i, 0.25, {0.05, 0.1, 0.5, 0.1}, 1.01, 3.0, 0.3), 0.3 + 0.6 * i, 0.1);
    for (int i = 0; i < 8; ++i) w.Mix(Hoof(620 + i), 0.05 + 0.24 * i + 0.06 * (i % 2), 0.45);
    w.Normalise(0.75);
    w.FadeEnds(0.02);
    return w;
}

// A gun firing: the blast, the low boom and its echo from the hills.
Wave Cannon(uint32_t seed) {
    Wave shot;
    shot.Mix(Thump(75, 28, 1.6, 0.45), 0, 1.0);
    shot.Mix(Hiss(0.06, {0.001, 0.4, 0.3, 0.9}, 0.09, seed), 0, 1.6);
    shot.Mix(Hiss(0.01, {0.0005, 0.03, 0.2, 0.05}, 0.9, seed + 1, true), 0, 0.5);
    Wave w;
    w.Mix(shot, 0);
    w.Mix(shot, 0.28, 0.25);
    return w;
}

Wave BattleArtillery() {
    Wave w;
    const double times[] = {0.0, 0.75, 1.45, 2.05};
    for (int i = 0; i < 4; ++i) w.Mix(Cannon(700 + 5 * i), times[i], i == 3 ? 1.0 : 0.8);
    w.Normalise(0.85);
    w.FadeEnds(0.01);
    return w;
}

// The bugle: a brassy tone with a little vibrato.
Wave Bugle(double freq, double seconds) {
    return Additive(freq, seconds, {0.04, 0.08, 0.8, 0.08}, {1, 0.75, 0.55, 0.4, 0.28, 0.18, 0.1},
                    0.004);
}

// A rifle shot somewhere along the line.
Wave Rifle(uint32_t seed) {
    Wave w;
    w.Mix(Hiss(0.008, {0.0005, 0.08, 0.1, 0.15}, 0.5, seed, true), 0, 1.0);
    w.Mix(Thump(180, 70, 0.25, 0.06), 0, 0.5);
    return w;
}

Wave BattleGround() {
    Wave w = Render(ParseNotes("G4:.5 C5:.5 E5:.5 G5:1.5 E5:.5 C5:.5 G5:2.5"), 160, Bugle, 0.9);
    Noise n(800);
    for (int i = 0; i < 9; ++i) w.Mix(Rifle(810 + i), 1.9 + 0.17 * i + 0.12 * n.Unit(), 0.6);
    w.Mix(Cannon(830), 2.5, 0.7);
    w.Normalise(0.85);
    w.FadeEnds(0.01);
    return w;
}

// An aircraft passing over: the engine's pitch falls as it goes by.
Wave Aircraft(double from, double to, double seconds) {
    Wave w = Engine(from, to, seconds, 23);
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        const double t = static_cast<double>(i) / RATE / seconds;
        w.samples[i] *= static_cast<float>(std::sin(std::numbers::pi * t));
    }
    return w;
}

Wave Burst(uint32_t seed, int shots) {
    Wave w;
    for (int i = 0; i < shots; ++i) {
        w.Mix(Hiss(0.005, {0.0005, 0.03, 0.2, 0.04}, 0.8, seed + i, true), 0.065 * i, 0.8);
        w.Mix(Thump(420, 210, 0.05, 0.012), 0.065 * i, 0.4);
    }
    return w;
}

Wave BattleAir() {
    Wave w;
    w.Mix(Aircraft(118, 92, 3.6), 0, 0.8);
    w.Mix(Aircraft(131, 99, 3.0), 0.5, 0.6);
    w.Mix(Burst(900, 9), 0.9, 0.7);
    w.Mix(Burst(920, 7), 2.0, 0.6);
    w.Normalise(0.85);
    w.FadeEnds(0.01);
    return w;
}

}  // namespace

std::vector<Clip> EffectClips() {
    return {{"typer_key", TyperKey()},           {"typer_enter", TyperEnter()},
            {"typer_long", TyperLong()},         {"move_infantry", MoveInfantry()},
            {"move_cavalry", MoveCavalry()},     {"move_tank", MoveTank()},
            {"move_artillery", MoveArtillery()}, {"battle_artillery", BattleArtillery()},
            {"battle_ground", BattleGround()},   {"battle_air", BattleAir()}};
}

}  // namespace talver::synth
