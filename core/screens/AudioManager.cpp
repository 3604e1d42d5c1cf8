/*
 * Keeps the state of three sound sources and tells the observer when one is switched. Play and
 * Stop set a source's fields first and notify last, so the observer reads the finished state.
 * Playback time moves on in Update, which needs regular calls with the elapsed seconds: the music
 * rotation depends on that time, not on a real clip ending. Switching the music off freezes both
 * its time and the rotation.
 */
#include "core/screens/AudioManager.h"

#include <string>
#include <utility>

#include "core/screens/ScreenError.h"

namespace talver {

AudioManager::AudioManager(Observer observer) : observer(std::move(observer)) {}

void AudioManager::Notify(Channel channel, const SoundSource& source) {
    if (observer) observer(channel, source);
}

// Starts from zero and notifies even when the same clip is already playing, so repeated key sounds
// each reach the observer.
void AudioManager::Play(Channel channel, SoundSource& source, const std::string& clip) {
    source.clip = clip;
    source.playing = true;
    source.paused = false;
    source.time = 0;
    Notify(channel, source);
}

// The clip name stays on the source, so the observer can tell what was stopped.
void AudioManager::Stop(Channel channel, SoundSource& source) {
    source.playing = false;
    source.paused = false;
    source.time = 0;
    Notify(channel, source);
}

void AudioManager::SoundActive(bool value) {
    isSound_ = value;
    SoundSource& music = musicSource;
    // With no clip on the source yet, only the switch is stored; StartRotation reads it later.
    if (music.clip.empty()) return;
    if (value && !music.playing) {
        music.playing = true;  // resumes at the paused point
        music.paused = false;
        Notify(Channel::Music, music);
    } else if (!value && music.playing) {
        music.playing = false;
        music.paused = true;
        Notify(Channel::Music, music);
    }
}

void AudioManager::StartRotation() {
    if (musicPool.empty()) return;
    if (isSound_) return Play(Channel::Music, musicSource, musicPool[0].clip);
    // Switched off before the start: the first piece waits, paused at its start.
    musicSource = {musicPool[0].clip, false, true, 0};
    Notify(Channel::Music, musicSource);
}

void AudioManager::PlaySoundEvent(SoundEvents event) {
    switch (event) {
        case SoundEvents::Button:
            return Play(Channel::One, soundSource, soundTyper);
        case SoundEvents::ButtonEnter:
            return Play(Channel::One, soundSource, soundTyperEnter);
        case SoundEvents::BattleArtReport:
            return Play(Channel::Two, soundSource2, soundArt);
        case SoundEvents::BattleAviaReport:
            return Play(Channel::Two, soundSource2, soundBattleAvia);
        case SoundEvents::BattleReport:
            return Play(Channel::Two, soundSource2, soundBattle);
        case SoundEvents::MoveA:
            return Play(Channel::One, soundSource, soundMoveA);
        case SoundEvents::MoveC:
            return Play(Channel::One, soundSource, soundMoveC);
        case SoundEvents::MoveI:
            return Play(Channel::One, soundSource, soundMoveI);
        case SoundEvents::MoveT:
            return Play(Channel::One, soundSource, soundMoveT);
        case SoundEvents::StopPrinter:
            return Stop(Channel::One, soundSource);
        case SoundEvents::StopTotal:
            Stop(Channel::One, soundSource);
            return Stop(Channel::Two, soundSource2);
        case SoundEvents::TextPrint:
            return Play(Channel::One, soundSource, soundTyperLong);
    }
    // Reached only by a value outside the cases above, such as one cast from an integer, as each
    // case returns.
    throw ScreenError(
        "Нет такого звукового события: " + std::to_string(static_cast<int32_t>(event)) + ".");
}

void AudioManager::Update(float dt) {
    for (SoundSource* source : {&musicSource, &soundSource, &soundSource2}) {
        if (source->playing) source->time += dt;
    }
    RotateMusic();
}

void AudioManager::RotateMusic() {
    if (musicSource.clip.empty() || musicPool.empty() || !musicSource.playing) return;
    const auto size = static_cast<int>(musicPool.size());
    const MusicPiece& piece = musicPool[musicPointer_ % size];
    // For a piece of 58.89 s the change comes once time reaches 57.89.
    if (musicSource.time < piece.length - 1) return;
    // With three pieces the pointer goes from 2 to 3, and 3 % 3 picks piece 0 again. Play resets
    // the time, so one Update rotates at most once, however large dt is.
    ++musicPointer_;
    Play(Channel::Music, musicSource, musicPool[musicPointer_ % size].clip);
}

}  // namespace talver
