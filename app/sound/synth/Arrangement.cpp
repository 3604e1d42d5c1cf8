/*
 * Lays sections end to end in one wave. The lines and drums of a section are mixed in at the same
 * start time, which then moves on by the section's length. Loudness and the fades are settled once
 * the whole piece is mixed.
 */
#include "app/sound/synth/Arrangement.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace talver::synth {

Wave Arrange(const std::vector<Section>& sections, double bpm) {
    const double beat = 60.0 / bpm;
    Wave out;
    double at = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        // Negative until a line or the drums set it; a section with neither takes up no time.
        double length = -1;
        for (const Part& p : s.parts) {
            const std::vector<Note> notes = ParseNotes(p.notes);
            const double beats = Beats(notes);
            // Sums of fractional beats can differ in their last bits, hence the tolerance.
            if (length >= 0 && std::fabs(beats - length) > 1e-9)
                throw std::invalid_argument("section " + std::to_string(i) + ": a line of " +
                                            std::to_string(beats) + " beats beside one of " +
                                            std::to_string(length));
            length = beats;
            out.Mix(Render(notes, bpm, p.voice), at, p.gain);
        }
        if (!s.drums.empty()) {
            const double beats = DrumBeats(s.drums);
            if (length >= 0 && std::fabs(beats - length) > 1e-9)
                throw std::invalid_argument("section " + std::to_string(i) +
                                            ": the drums differ in length from the notes");
            length = beats;
            out.Mix(Drums(s.drums, bpm), at, s.drumGain);
        }
        // At 120 bpm a beat lasts 0.5 s, so 8 beats move the start by 4 s.
        at += std::max(0.0, length) * beat;
    }
    out.Normalise(0.7);
    out.FadeEnds(0.02);
    return out;
}

}  // namespace talver::synth
