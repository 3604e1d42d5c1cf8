#pragma once
// Music written as text. A line is a list of notes separated by spaces; a note is a pitch and
// its length in beats after a colon: "A4:1", "C#5:.5", "Bb3:2"; a chord joins pitches with '+'
// ("D3+F3+A3:2"); "r:1" is a rest and a bare pitch lasts one beat. "|" marks a bar line and is
// skipped (in drum patterns too, as is white space). A drum pattern is one character per eighth
// note: 'k' kick, 's' snare, 'h' hat,
// '.' nothing.

#include <functional>
#include <string_view>
#include <vector>

#include "app/sound/synth/Wave.h"

namespace talver::synth {

struct Note {
    std::vector<double> freqs;  // hertz; empty for a rest
    double beats = 1;           // length
};

// The frequency of a pitch name ("A4" = 440 Hz, equal temperament, '#' and 'b' accidentals).
// Throws std::invalid_argument for a malformed name.
double Frequency(std::string_view name);
// The notes of a line; throws std::invalid_argument naming the malformed token.
std::vector<Note> ParseNotes(std::string_view text);
// The length of a line in beats.
double Beats(const std::vector<Note>& notes);

// Renders one note of `freq` hertz held `seconds`.
using Voice = std::function<Wave(double freq, double seconds)>;
// Renders the line at `bpm` beats a minute, each note held `legato` of its length.
Wave Render(const std::vector<Note>& notes, double bpm, const Voice& voice, double legato = 0.92);
// Renders a drum pattern at `bpm` (one character an eighth note); its tails may ring on past
// the pattern's length.
Wave Drums(std::string_view pattern, double bpm);
// The length of a drum pattern in beats.
double DrumBeats(std::string_view pattern);

}  // namespace talver::synth
