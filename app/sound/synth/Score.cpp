/*
 * Turns written notes and drum patterns into sound. ParseNotes splits a line into words and builds
 * notes from their pitches and lengths, and Render hands each pitch to a voice and mixes the
 * result in at its beat. Drum patterns skip the note stage: one character is half a beat. Text
 * that cannot be parsed throws std::invalid_argument quoting the offending piece.
 */
#include "app/sound/synth/Score.h"

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>

#include "app/sound/synth/Instruments.h"

namespace talver::synth {

namespace {

std::invalid_argument Bad(std::string_view what, std::string_view token) {
    return std::invalid_argument(std::string(what) + ": '" + std::string(token) + "'");
}

// A trailing separator gives an empty last part, so "C4+" yields "C4" and "", and Frequency
// rejects the second. The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(by, at), text.size());
        parts.push_back(text.substr(at, end - at));  // empty between two separators
        at = end + 1;
    }
    return parts;
}

// The words of a text, split at any white space.
std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

double Length(std::string_view text, std::string_view token) {
    try {
        std::size_t used = 0;
        const double beats = std::stod(std::string(text), &used);
        // stod stops at the first character it cannot read, so used catches "2x"; the negated
        // comparison also turns away NaN.
        if (used != text.size() || !(beats > 0) || beats > 64) throw Bad("bad length", token);
        return beats;
    } catch (const std::logic_error&) {
        throw Bad("bad length", token);
    }
}

// The steps of a drum pattern without its bar lines and spaces.
std::string DrumSteps(std::string_view text) {
    std::string steps;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '|') steps += c;
    }
    return steps;
}

}  // namespace

double DrumBeats(std::string_view pattern) {
    return static_cast<double>(DrumSteps(pattern).size()) / 2;
}

double Frequency(std::string_view name) {
    static constexpr int STEPS[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (name.size() < 2 || name.size() > 3 || name[0] < 'A' || name[0] > 'G')
        throw Bad("bad pitch", name);
    int semitone = STEPS[name[0] - 'A'];
    std::size_t at = 1;
    if (name[at] == '#' || name[at] == 'b') semitone += name[at++] == '#' ? 1 : -1;
    // The length test comes first, so "C#" with no octave is turned down before name[at] is read
    // past its end.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8') throw Bad("bad pitch", name);
    const int octave = name[at] - '0';
    // Semitones from A4: C5 gives 0 - 9 + 12 = 3, about 523.25 Hz; Bb3 gives 10 - 9 - 12 = -11,
    // about 233.08 Hz.
    const int fromA4 = semitone - 9 + 12 * (octave - 4);
    return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

std::vector<Note> ParseNotes(std::string_view text) {
    std::vector<Note> notes;
    for (std::string_view token : Tokens(text)) {
        if (token == "|") continue;
        const std::size_t colon = token.find(':');
        const std::string_view pitch = token.substr(0, colon);
        Note note;
        if (colon != std::string_view::npos) note.beats = Length(token.substr(colon + 1), token);
        // A rest keeps freqs empty, so Render lets its time pass without a sound.
        if (pitch != "r") {
            for (std::string_view one : Split(pitch, '+')) note.freqs.push_back(Frequency(one));
            if (note.freqs.empty()) throw Bad("bad note", token);
        }
        notes.push_back(note);
    }
    return notes;
}

double Beats(const std::vector<Note>& notes) {
    double sum = 0;
    for (const Note& n : notes) sum += n.beats;
    return sum;
}

Wave Render(const std::vector<Note>& notes, double bpm, const Voice& voice, double legato) {
    const double beat = 60.0 / bpm;
    Wave out(Beats(notes) * beat);
    double at = 0;
    for (const Note& n : notes) {
        // The pitches of a chord start together. legato scales how long they are held, not when
        // the next note begins: half a beat at 160 bpm and legato 0.9 is held 0.169 s of its
        // 0.1875 s.
        for (double f : n.freqs) out.Mix(voice(f, n.beats * beat * legato), at);
        at += n.beats * beat;
    }
    return out;
}

Wave Drums(std::string_view text, double bpm) {
    const std::string pattern = DrumSteps(text);
    // Half a beat, 0.25 s at 120 bpm; it must agree with DrumBeats, which Arrange uses to check
    // lengths.
    const double step = 30.0 / bpm;
    Wave out(static_cast<double>(pattern.size()) * step);
    uint32_t seed = 1;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const double at = static_cast<double>(i) * step;
        switch (pattern[i]) {
            case 'k':
                out.Mix(Thump(120, 48, 0.35, 0.12), at, 0.9);
                break;
            case 's':
                // A new seed for each noise hit varies the repeats, while the same pattern still
                // renders the same.
                out.Mix(Hiss(0.03, {0.001, 0.05, 0.3, 0.12}, 0.6, ++seed, true), at, 0.55);
                out.Mix(Thump(230, 180, 0.12, 0.05), at, 0.25);
                break;
            case 'h':
                out.Mix(Hiss(0.01, {0.001, 0.02, 0.2, 0.03}, 0.9, ++seed, true), at, 0.2);
                break;
            case '.':
                break;
            default:
                throw Bad("bad drum", pattern.substr(i, 1));
        }
    }
    return out;
}

}  // namespace talver::synth
