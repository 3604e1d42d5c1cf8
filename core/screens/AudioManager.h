#pragma once
// The sound of one device as data: the background music rotating through a pool of pieces on
// the music source, and the game's sound effects on two effect sources (source one for moves
// and typing, source two for the battle fanfares, so that a fanfare and the typing of the
// report sound together). A Qt backend follows the sources through the observer and plays the
// real clips; tests read the sources.

#include <functional>
#include <string>
#include <vector>

#include "core/data/ComonTypes.h"

namespace talver {

// One audio source: the clip put on it and how it plays.
struct SoundSource {
    std::string clip;      // clip name; empty when none was ever put on it
    bool playing = false;  // sounding now
    bool paused = false;   // stopped by a pause, resumes where it was
    float time = 0;        // playback time of the clip, seconds
};

// A piece of music: its clip and its length in seconds.
struct MusicPiece {
    std::string clip;
    float length = 0;
};

class AudioManager {
  public:
    enum class Channel { Music, One, Two };
    // Called after every change of a source's clip, playing or paused state (not for the time
    // advancing while it plays).
    using Observer = std::function<void(Channel channel, const SoundSource& source)>;

    explicit AudioManager(Observer observer = {});

    SoundSource musicSource;   // the music
    SoundSource soundSource;   // source one: move sounds and typing
    SoundSource soundSource2;  // source two: battle fanfares

    // Clip names (layout values).
    std::string soundMoveA = "move_artillery";
    std::string soundMoveC = "move_cavalry";
    std::string soundMoveI = "move_infantry";
    std::string soundMoveT = "move_tank";
    std::string soundArt = "battle_artillery";
    std::string soundBattle = "battle_ground";
    std::string soundBattleAvia = "battle_air";
    std::string soundTyper = "typer_key";
    std::string soundTyperEnter = "typer_enter";
    std::string soundTyperLong = "typer_long";
    // The music pieces, played in list order (layout value). The lengths are those of the
    // synthesised clips; the program's sound player sets them from the clips themselves.
    std::vector<MusicPiece> musicPool = {
        {"music_1", 58.89f}, {"music_2", 54.57f}, {"music_3", 60.27f}};

    Observer observer;

    // Music on (the switch); on unless the program set it off before the start.
    bool SoundActive() const { return isSound_; }
    // On resumes the music, off pauses it. Sound events are not affected.
    void SoundActive(bool value);
    // Count of rotations; the piece playing is musicPool[MusicPointer() mod pool size].
    int MusicPointer() const { return musicPointer_; }

    // Puts the first piece of the pool on the music source and plays it; with the music
    // switched off it stays paused at its start until the switch is turned on.
    void StartRotation();
    // Plays or stops what the event names; putting a clip on a source replaces what it played.
    // Throws ScreenError "Нет такого звукового события: {0}." for a value outside SoundEvents.
    void PlaySoundEvent(SoundEvents event);
    // Advances the playing sources' time by dt seconds and rotates the music: a piece is cut
    // 1 second before its end and the pool starts over after its last piece.
    void Update(float dt);

  private:
    void Play(Channel channel, SoundSource& source, const std::string& clip);
    void Stop(Channel channel, SoundSource& source);
    void Notify(Channel channel, const SoundSource& source);
    void RotateMusic();

    bool isSound_ = true;
    int musicPointer_ = 0;
};

}  // namespace talver
