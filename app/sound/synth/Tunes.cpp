/*
 * Builds the game's three pieces by arranging note strings into sections and rendering them with
 * instruments made from additive tones and plucked strings. Each piece pairs its lines with a
 * voice and a gain, then hands its sections, in playing order, and a tempo to Arrange. The lines
 * and drum pattern of a section must last the same number of beats, or Arrange throws
 * std::invalid_argument. Plucks take their seeds from the pitch, so repeated runs give the same
 * sound. A second of silence is added to each finished piece.
 */
#include "app/sound/synth/Tunes.h"

#include <cmath>
#include <string>

#include "app/sound/synth/Arrangement.h"
#include "app/sound/synth/Instruments.h"

namespace talver::synth {

namespace {

// Tenths of a hertz, rounded: A4 at 440 Hz gives 4400, and neighbouring semitones of the bass
// lines still get different seeds. A seed from a clock or a shared counter would make the output
// differ between runs or depend on note order.
uint32_t SeedOf(double freq) {
    return static_cast<uint32_t>(std::lround(freq * 10));
}

Wave Brass(double f, double s) {
    return Additive(f, s, {0.03, 0.1, 0.75, 0.08}, {1, 0.6, 0.45, 0.3, 0.2, 0.12}, 0.005);
}

// Doubling the frequency raises the voice an octave, so a section can reuse the same melody text
// instead of a transposed copy.
Wave BrassHigh(double f, double s) {
    return Brass(2 * f, s);
}

// The zeros silence every second entry of the list and leave the odd harmonics, which give a
// clarinet its hollow tone.
Wave Clarinet(double f, double s) {
    return Additive(f, s, {0.05, 0.1, 0.8, 0.12}, {1, 0, 0.45, 0, 0.25, 0, 0.12, 0, 0.06}, 0.004);
}

// Two reeds a little apart, as in an accordion.
Wave Accordion(double f, double s) {
    const Envelope env{0.06, 0.1, 0.8, 0.15};
    Wave w = Additive(f, s, env, {1, 0.5, 0.35, 0.2, 0.1});
    // The second reed is 0.4% sharp: against 440 Hz it sounds 441.76 Hz, so the two beat about 1.8
    // times a second. It starts at the same moment and is a little quieter.
    w.Mix(Additive(f * 1.004, s, env, {1, 0.5, 0.35, 0.2, 0.1}), 0, 0.8);
    return w;
}

Wave Bass(double f, double s) {
    // The string rings 0.2 s beyond the held length, and the softer additive tone below gives it
    // body.
    Wave w = Pluck(f, s + 0.2, 0.997, SeedOf(f));
    w.Mix(Additive(f, s, {0.01, 0.2, 0.4, 0.15}, {1, 0.3}), 0, 0.5);
    return w;
}

// A plucked chord tone, short.
Wave Strum(double f, double s) {
    // The held part is capped at 0.5 s, so a 0.4 s note lasts 0.55 s and a 2 s note only 0.65 s.
    // The 7 keeps the seed apart from that of Bass at the same pitch.
    return Pluck(f, std::min(s, 0.5) + 0.15, 0.993, SeedOf(f) + 7);
}

// The balalaika's tremolo: the string plucked again and again while the note lasts.
Wave Balalaika(double f, double s) {
    Wave w;
    const double step = 0.072;
    // A 0.2 s note gets three strokes, at 0, 0.072 and 0.144 s. Each lasts 0.3 s, so strokes
    // overlap and the last rings past the note. Every other stroke is weaker, and adding i to the
    // seed varies them.
    for (int i = 0; i * step < s; ++i)
        w.Mix(Pluck(f, 0.3, 0.995, SeedOf(f) + i), i * step, i % 2 ? 0.7 : 1.0);
    return w;
}

Wave BalalaikaHigh(double f, double s) {
    return Balalaika(2 * f, s);
}

// March in D minor, 4/4.
Clip March() {
    // Melody, bass and chords each fill eight bars of four beats, 32 in all. Changing one line's
    // length means changing the others and DRUMS8, whose 64 eighths are also 32 beats.
    static const char* A =
        "D4:1 A4:1 A4:1.5 G4:.5 | F4:1 E4:.5 F4:.5 D4:2 | F4:1 A4:1 D5:1.5 C5:.5 | "
        "Bb4:1 A4:.5 G4:.5 A4:2 | D5:1 C5:.5 Bb4:.5 A4:1 G4:1 | F4:1 G4:.5 A4:.5 Bb4:2 | "
        "A4:1 G4:.5 F4:.5 E4:1 C#4:1 | D4:3 r:1";
    static const char* A_BASS =
        "D3 A2 D3 A2 | D3 A2 D3 A2 | D3 A2 D3 A2 | G2 D3 A2 E3 | G2 D3 G2 D3 | Bb2 F3 Bb2 F3 | "
        "A2 E3 A2 C#3 | D3 A2 D3 r";
    static const char* A_CHORDS =
        "D3+F3+A3:4 | D3+F3+A3:4 | D3+F3+A3:4 | G3+Bb3+D4:2 A3+C#4+E4:2 | G3+Bb3+D4:4 | "
        "Bb3+D4+F4:4 | A3+C#4+E4:4 | D3+F3+A3:4";
    static const char* B =
        "C5:1.5 Bb4:.5 A4:1 F4:1 | G4:1 A4:1 Bb4:2 | A4:1.5 G4:.5 F4:1 D4:1 | E4:1 F4:1 G4:2 | "
        "C5:1.5 Bb4:.5 A4:1 F4:1 | G4:1 A4:.5 Bb4:.5 C5:1 D5:1 | E5:1 D5:.5 C5:.5 Bb4:1 G4:1 | "
        "A4:3 r:1";
    static const char* B_BASS =
        "F2 C3 F2 C3 | G2 D3 G2 D3 | D3 A2 D3 A2 | C3 G2 C3 G2 | F2 C3 F2 C3 | G2 D3 Bb2 F3 | "
        "C3 G2 C3 G2 | A2 E3 A2 C#3";
    static const char* B_CHORDS =
        "F3+A3+C4:4 | G3+Bb3+D4:4 | D3+F3+A3:4 | C3+E3+G3:4 | F3+A3+C4:4 | "
        "G3+Bb3+D4:2 Bb3+D4+F4:2 | C3+E3+G3:4 | A3+C#4+E4:4";
    static const char* DRUMS8 =
        "k.s.k.s. | k.s.k.ss | k.s.k.s. | k.s.kss. | k.s.k.s. | k.s.k.ss | k.s.k.s. | k.sssk..";
    // No pitched lines here: the drums alone set the length, 16 eighths or 8 beats.
    const Section intro{{}, "k.s.k.s. | k.s.ssss", 0.6};
    const Section a{
        {{A, Brass, 0.8}, {A_BASS, Bass, 0.7}, {A_CHORDS, Accordion, 0.22}}, DRUMS8, 0.5};
    const Section b{
        {{B, Clarinet, 0.8}, {B_BASS, Bass, 0.7}, {B_CHORDS, Accordion, 0.22}}, DRUMS8, 0.45};
    // The melody is doubled in octaves, with the upper brass slightly louder than the lower.
    const Section aHigh{
        {{A, BrassHigh, 0.55}, {A, Brass, 0.45}, {A_BASS, Bass, 0.7}, {A_CHORDS, Accordion, 0.22}},
        DRUMS8,
        0.55};
    const Section end{{{"D4+A4+D5:4", Brass, 0.7}, {"D2:4", Bass, 0.8}}, "k.......", 0.6};
    // The sections add up to 8 + 3 * 32 + 4 = 108 beats, about 57.9 s at 112 beats a minute.
    return {"music_1", Arrange({intro, a, b, aHigh, end}, 112)};
}

// Waltz in A minor, 3/4: bass on the first beat, the chord on the second and third.
Clip Waltz() {
    static const char* A =
        "E5:2 D5:1 | C5:1 B4:1 A4:1 | B4:2 A4:1 | G#4:3 | A4:1 B4:1 C5:1 | D5:1.5 C5:.5 B4:1 | "
        "C5:1 B4:1 G#4:1 | A4:3";
    static const char* A_BASS = "A2:3 | A2:3 | E2:3 | E2:3 | A2:3 | D3:3 | E2:3 | A2:3";
    // A bare r lasts one beat, which leaves the first beat of each bar to the bass.
    static const char* A_CHORDS =
        "r C4+E4:1 C4+E4:1 | r C4+E4:1 C4+E4:1 | r B3+D4+E4:1 B3+D4+E4:1 | "
        "r B3+D4+E4:1 B3+D4+E4:1 | r C4+E4:1 C4+E4:1 | r D4+F4:1 D4+F4:1 | "
        "r B3+D4+E4:1 B3+D4+E4:1 | r C4+E4:1 C4+E4:1";
    static const char* B =
        "G4:1 C5:1 E5:1 | G5:2 F5:1 | E5:1 D5:1 C5:1 | D5:3 | F5:1 E5:1 D5:1 | C5:1.5 B4:.5 A4:1 "
        "| B4:1 C5:1 D5:1 | E5:3";
    static const char* B_BASS = "C3:3 | C3:3 | A2:3 | G2:3 | D3:3 | A2:3 | G2:3 | E2:3";
    static const char* B_CHORDS =
        "r E4+G4:1 E4+G4:1 | r E4+G4:1 E4+G4:1 | r C4+E4:1 C4+E4:1 | r B3+D4:1 B3+D4:1 | "
        "r D4+F4:1 D4+F4:1 | r C4+E4:1 C4+E4:1 | r B3+D4:1 B3+D4:1 | r G#3+B3+D4:1 G#3+B3+D4:1";
    const Section a{{{A, Clarinet, 0.8}, {A_BASS, Bass, 0.75}, {A_CHORDS, Strum, 0.35}}};
    const Section b{{{B, Clarinet, 0.8}, {B_BASS, Bass, 0.75}, {B_CHORDS, Strum, 0.35}}};
    const Section aAccordion{{{A, Accordion, 0.6}, {A_BASS, Bass, 0.75}, {A_CHORDS, Strum, 0.35}}};
    const Section end{{{"A4+C5+E5:3", Accordion, 0.6}, {"A2:3", Bass, 0.8}}};
    // Five sections of 24 beats and a closing bar of 3 make 123 beats, about 53.5 s at 138 beats a
    // minute.
    return {"music_2", Arrange({a, b, aAccordion, b, a, end}, 138)};
}

// A dance of the steppe in E minor, 2/4, on balalaikas.
Clip Steppe() {
    static const char* A =
        "E4:.5 G4:.5 B4:.5 B4:.5 | A4:.5 G4:.5 F#4:1 | E4:.5 F#4:.5 G4:.5 A4:.5 | B4:2 | "
        "C5:.5 B4:.5 A4:.5 G4:.5 | F#4:.5 G4:.5 A4:1 | G4:.5 F#4:.5 E4:.5 D#4:.5 | E4:2";
    static const char* A_BASS = "E2 B2 | B2 F#2 | E2 B2 | E2 B2 | A2 E2 | D2 A2 | B2 F#2 | E2 B2";
    static const char* A_CHORDS =
        "r:.5 E3+G3+B3:.5 r:.5 E3+G3+B3:.5 | r:.5 D#3+F#3+B3:.5 r:.5 D#3+F#3+B3:.5 | "
        "r:.5 E3+G3+B3:.5 r:.5 E3+G3+B3:.5 | r:.5 E3+G3+B3:.5 r:.5 E3+G3+B3:.5 | "
        "r:.5 E3+A3+C4:.5 r:.5 E3+A3+C4:.5 | r:.5 D3+F#3+A3:.5 r:.5 D3+F#3+A3:.5 | "
        "r:.5 D#3+F#3+B3:.5 r:.5 D#3+F#3+B3:.5 | r:.5 E3+G3+B3:.5 r:.5 E3+G3+B3:.5";
    static const char* B =
        "B4:.5 E5:.5 E5:.5 D5:.5 | C5:.5 B4:.5 A4:1 | A4:.5 D5:.5 D5:.5 C5:.5 | B4:.5 A4:.5 G4:1 "
        "| G4:.5 C5:.5 C5:.5 B4:.5 | A4:.5 G4:.5 F#4:.5 E4:.5 | F#4:.5 G4:.5 A4:.5 F#4:.5 | E4:2";
    static const char* B_BASS = "E2 B2 | A2 E2 | D2 A2 | G2 D2 | C3 G2 | A2 E2 | B2 F#2 | E2 B2";
    static const char* B_CHORDS =
        "r:.5 E3+G3+B3:.5 r:.5 E3+G3+B3:.5 | r:.5 E3+A3+C4:.5 r:.5 E3+A3+C4:.5 | "
        "r:.5 D3+F#3+A3:.5 r:.5 D3+F#3+A3:.5 | r:.5 D3+G3+B3:.5 r:.5 D3+G3+B3:.5 | "
        "r:.5 E3+G3+C4:.5 r:.5 E3+G3+C4:.5 | r:.5 E3+A3+C4:.5 r:.5 E3+A3+C4:.5 | "
        "r:.5 D#3+F#3+B3:.5 r:.5 D#3+F#3+B3:.5 | r:.5 E3+G3+B3:.5 r:.5 E3+G3+B3:.5";
    // Each group of eight eighths spans two 2/4 bars, so these four groups cover the 16 beats of
    // an eight-bar line.
    static const char* STAMP = "k.h.k.h. | k.h.k.h. | k.h.k.h. | k.h.k.s.";
    const Section a{{{A, Balalaika, 0.75}, {A_BASS, Bass, 0.7}, {A_CHORDS, Strum, 0.3}}};
    const Section b{{{B, Balalaika, 0.75}, {B_BASS, Bass, 0.7}, {B_CHORDS, Strum, 0.3}}};
    const Section aHigh{{{A, BalalaikaHigh, 0.6},
                         {A, Accordion, 0.25},
                         {A_BASS, Bass, 0.7},
                         {A_CHORDS, Strum, 0.3}},
                        STAMP,
                        0.4};
    const Section bHigh{{{B, BalalaikaHigh, 0.6},
                         {B, Accordion, 0.25},
                         {B_BASS, Bass, 0.7},
                         {B_CHORDS, Strum, 0.3}},
                        STAMP,
                        0.4};
    const Section end{{{"E4+B4+E5:2", Balalaika, 0.7}, {"E2:2", Bass, 0.8}}, "k...", 0.5};
    return {"music_3", Arrange({a, a, b, b, aHigh, aHigh, bHigh, bHigh, end}, 132)};
}

}  // namespace

// The added samples are zeros, so the cut falls after the written music. A change of tempo or
// sections also changes the clip's length, which QtAudioBackendTest compares with the music pool's
// own lengths to within 0.01 s.
std::vector<Clip> MusicClips() {
    std::vector<Clip> clips = {March(), Waltz(), Steppe()};
    // The game cuts each piece one second before its end: that second is silence.
    for (Clip& c : clips) c.wave.samples.resize(c.wave.samples.size() + RATE);
    return clips;
}

}  // namespace talver::synth
