// talver_synth OUTDIR: writes the game's sound effects and music, made by the synthesiser, as
// OUTDIR/<clip>.wav. The build runs it; the same sources always give the same files.
#include <cstdio>
#include <exception>
#include <string>

#include "app/sound/synth/Effects.h"
#include "app/sound/synth/Tunes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: talver_synth OUTDIR\n");
        return 2;
    }
    try {
        std::vector<talver::synth::Clip> clips = talver::synth::EffectClips();
        for (auto& c : talver::synth::MusicClips()) clips.push_back(std::move(c));
        for (const auto& c : clips) {
            const std::string path = std::string(argv[1]) + "/" + c.name + ".wav";
            if (!c.wave.WriteWav(path)) {
                std::fprintf(stderr, "talver_synth: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talver_synth: %s\n", e.what());
        return 1;
    }
    return 0;
}
