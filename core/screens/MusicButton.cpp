/*
 * Mirrors the audio manager's sound flag in a cross and three waves. Enabling and clicking both
 * end in ChangeState, which reads the flag anew and either starts the repeating wave step or stops
 * it and shows the cross.
 */
#include "core/screens/MusicButton.h"

namespace talver {

MusicButton::MusicButton(FrameLoop& frames, AudioManager& audio) : frames_(frames), audio_(audio) {}

MusicButton::~MusicButton() {
    // The repeating step captures this, so it must be cancelled before the object is gone.
    frames_.CancelAll(this);
}

void MusicButton::OnEnable() {
    button.Show(true);
    button.onClick = [this] { OnClick(); };
    ChangeState();
}

void MusicButton::OnDisable() {
    button.onClick = nullptr;
    button.Show(false);
    frames_.CancelAll(this);
}

void MusicButton::OnClick() {
    audio_.SoundActive(!audio_.SoundActive());
    ChangeState();
}

void MusicButton::ChangeState() {
    frames_.CancelAll(this);
    if (audio_.SoundActive()) {
        cross.Show(false);
        Animate();
        return;
    }
    cross.Show(true);
    ShowWaves(0);
}

void MusicButton::ShowWaves(int count) {
    waveS.Show(count >= 1);
    waveM.Show(count >= 2);
    waveL.Show(count >= 3);
}

void MusicButton::Animate() {
    frames_.CancelAll(this);
    step_ = 0;
    ShowWaves(0);
    // Steps 1 to 3 add a wave, step 4 holds all three, step 5 starts the cycle over.
    frames_.Every(this, STEP_MS, [this] {
        // Counts 1, 2, 3, 4, 0 and round again.
        step_ = (step_ + 1) % 5;
        ShowWaves(step_ == 4 ? 3 : step_);
    });
}

}  // namespace talver
