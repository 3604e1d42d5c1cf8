#pragma once
// A piece of music as sections played one after another; a section is several lines of notes
// (melody, bass, chords) sounding together, with an optional drum pattern.

#include <string_view>
#include <utility>
#include <vector>

#include "app/sound/synth/Score.h"

namespace talver::synth {

struct Part {
    Part(std::string_view notes, Voice voice, double gain = 1)
        : notes(notes), voice(std::move(voice)), gain(gain) {}

    std::string_view notes;  // a line in the notation of ParseNotes
    Voice voice;             // the instrument that plays it
    double gain;
};

struct Section {
    Section(std::vector<Part> parts, std::string_view drums = {}, double drumGain = 0.5)
        : parts(std::move(parts)), drums(drums), drumGain(drumGain) {}

    std::vector<Part> parts;
    std::string_view drums;  // a drum pattern, or empty
    double drumGain;
};

// The sections played one after the other at `bpm`, normalised. Throws std::invalid_argument
// when the lines of a section differ in length (a slip in the writing out of the notes).
Wave Arrange(const std::vector<Section>& sections, double bpm);

}  // namespace talver::synth
