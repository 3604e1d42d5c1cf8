/*
 * Tests the synthesiser from pitch names and note parsing up to arranged sections and finished
 * effects. Inputs are short enough to work out by hand, and malformed scores must throw
 * std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "app/sound/synth/Arrangement.h"
#include "app/sound/synth/Effects.h"
#include "app/sound/synth/Instruments.h"
#include "app/sound/synth/Score.h"

namespace talver::synth {
namespace {

TEST(SynthTest, PitchNamesGiveEqualTemperament) {
    EXPECT_DOUBLE_EQ(Frequency("A4"), 440);
    EXPECT_DOUBLE_EQ(Frequency("A5"), 880);
    // Nine semitones below A4: 440 * 2^(-9/12) = 261.626.
    EXPECT_NEAR(Frequency("C4"), 261.626, 1e-3);
    EXPECT_DOUBLE_EQ(Frequency("C#4"), Frequency("Db4"));
    EXPECT_NEAR(Frequency("Bb3"), 233.082, 1e-3);
}

TEST(SynthTest, NotesParseWithLengthsChordsRestsAndBars) {
    // The newline separates notes as a space does, and the bar adds none. The lengths are 0.5 + 2
    // + 1 + 1 = 4.5 beats.
    const auto notes = ParseNotes("A4:.5 | C4+E4:2\n r  G4");
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].beats, 0.5);
    EXPECT_EQ(notes[1].freqs.size(), 2u);
    EXPECT_EQ(notes[1].beats, 2);
    EXPECT_TRUE(notes[2].freqs.empty());
    EXPECT_EQ(notes[3].beats, 1);
    EXPECT_EQ(Beats(notes), 4.5);
}

TEST(SynthTest, MalformedNotesAreRefusedByName) {
    // Besides bad names, these cover an empty, zero, negative or non-numeric length, trailing
    // characters, a chord with a missing pitch and a length of 100 beats.
    for (const char* bad : {"H4", "A", "A44", "A#", "Ax4", "A4:", "A4:0", "A4:-1", "A4:x", "A4:1x",
                            "A4+", "+A4", "A4:100"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseNotes(bad), std::invalid_argument);
    }
    EXPECT_THROW(Drums("k.x.", 120), std::invalid_argument);
}

TEST(SynthTest, SectionsWhoseLinesDifferInLengthAreRefused) {
    const Voice tone = [](double f, double s) { return Additive(f, s, {}, {1}); };
    // Four eighths are two beats, the same as both lines. Below, a line of one beat and then a
    // pattern of four beats break the match.
    EXPECT_NO_THROW(Arrange({{{{"A4:2", tone}, {"A3 A3", tone}}, "k.s."}}, 120));
    EXPECT_THROW(Arrange({{{{"A4:2", tone}, {"A3", tone}}}}, 120), std::invalid_argument);
    EXPECT_THROW(Arrange({{{{"A4:2", tone}}, "k.s.k.s."}}, 120), std::invalid_argument);
}

TEST(SynthTest, RenderedLinesLastTheirBeatsAndSound) {
    const Wave w = Arrange({{{{"A4:1 r:1 A4:2",
                               [](double f, double s) {
                                   return Additive(f, s, {0.01, 0.1, 0.8, 0.05}, {1, 0.5});
                               }}}}},
                           120);
    // A beat lasts 0.5 s at this tempo; the tolerance leaves room for the 0.05 s release.
    EXPECT_NEAR(w.Seconds(), 2.0, 0.06);  // four beats at 120 a minute, and the last release
    float peak = 0;
    for (float s : w.samples) peak = std::max(peak, std::fabs(s));
    // Arrange scales its result to a peak of 0.7, whatever level the voices add up to.
    EXPECT_NEAR(peak, 0.7, 1e-4);
    // The rest is silent once the first note's release has passed.
    const auto rest = static_cast<std::size_t>(0.7 * RATE);
    // The rest runs from 0.5 to 1.0 s, so 0.7 s lies well inside it, and the sample must be
    // exactly zero.
    EXPECT_EQ(w.samples[rest], 0.f);
}

TEST(SynthTest, TheEffectsAreTheSameOnEveryBuild) {
    const auto a = EffectClips();
    const auto b = EffectClips();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].name);
        // Comparing the file bytes catches a seed that varies from call to call.
        EXPECT_EQ(a[i].wave.WavBytes(), b[i].wave.WavBytes());
    }
}

}  // namespace
}  // namespace talver::synth
