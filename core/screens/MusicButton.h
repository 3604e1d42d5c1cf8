#pragma once
// The on-screen music switch: a cross while the music is off, three sound waves animated while
// it is on. The switch is a button on the same object.

#include "core/platform/FrameLoop.h"
#include "core/screens/AudioManager.h"
#include "core/ui/Widgets.h"

namespace talver {

class MusicButton {
  public:
    // Length of one animation step, milliseconds.
    static constexpr double STEP_MS = 200;

    MusicButton(FrameLoop& frames, AudioManager& audio);
    ~MusicButton();
    MusicButton(const MusicButton&) = delete;
    MusicButton& operator=(const MusicButton&) = delete;

    Widget cross;                // shown while the music is off
    Widget waveS, waveM, waveL;  // small, middle and large sound waves
    Button button;               // the switch

    // Becoming active: shows the switch, connects it and shows the music's state.
    void OnEnable();
    // Becoming inactive: hides the switch, removes its handler and stops the animation.
    void OnDisable();
    // Toggles the music and shows its new state.
    void OnClick();
    // Music on: hides the cross and starts the animation from the empty state. Music off: stops
    // the animation, shows the cross and hides the waves.
    void ChangeState();
    // The wave loop in steps of 0.2 s: nothing, small, small and middle, all three held for two
    // steps; one cycle takes 1.0 s.
    void Animate();

  private:
    void ShowWaves(int count);

    FrameLoop& frames_;
    AudioManager& audio_;
    int step_ = 0;  // animation step within the cycle, 0 to 4
};

}  // namespace talver
