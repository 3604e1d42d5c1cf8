/*
 * Runs a window's fades and its delayed closing action as per-frame steps on the frame loop. At
 * most one fade runs, tracked by fadeId_, and a new one stops the last. Closing actions have a
 * separate owner, so the end of a fade-out can cancel the window's own steps without losing them.
 */
#include "core/screens/WindowFade.h"

#include "core/screens/FrameSteps.h"

namespace talver {

WindowFade::WindowFade(FrameLoop& frames) : frames_(frames) {}

WindowFade::~WindowFade() {
    // The fade steps capture this window, so they must not outlive it.
    frames_.CancelAll(Owner());
    frames_.CancelAll(ActionOwner());
}

void WindowFade::ShowWindow() {
    if (window.shown) return;
    window.Show(true);
    Touch();
    OnEnable();
}

void WindowFade::HideWindow() {
    if (!window.shown) return;
    window.Show(false);
    Touch();
    OnDisable();
}

void WindowFade::StopFade() {
    frames_.Cancel(fadeId_);
    fadeId_ = 0;
}

void WindowFade::Open(bool isQuick) {
    ShowWindow();
    // Read before StopFade, which clears the id the test needs.
    const bool wasFading = frames_.IsPending(fadeId_);
    StopFade();
    if (isQuick) {
        if (wasFading) Set(opacity, 1.0f);
        return;
    }
    Set(opacity, 0.0f);
    FadeIn();
}

void WindowFade::Close() {
    FadeOut();
}

void WindowFade::Close(std::function<void()> action) {
    FadeOut(std::move(action));
}

void WindowFade::CloseWith(std::function<void()> action, bool isQuick) {
    if (!isQuick) {
        FadeOut(std::move(action));
        return;
    }
    // Hidden before the action runs, so an action that opens this window again leaves it shown.
    Hide();
    if (action) action();
}

void WindowFade::FadeIn() {
    StopFade();
    fadeIsOut_ = false;
    fadeId_ = StartSteps(frames_, Owner(), [this] {
        if (!(opacity < 1)) return false;
        opacity += STEP;
        Touch();
        return true;
    });
}

void WindowFade::FadeOut(std::function<void()> action) {
    PureFadeOut();
    bool waited = false;
    StartSteps(frames_, ActionOwner(), [waited, action = std::move(action)]() mutable {
        if (!waited) {
            waited = true;
            return true;
        }
        if (action) action();
        return false;
    });
}

void WindowFade::PureFadeOut() {
    StopFade();
    fadeIsOut_ = true;
    fadeId_ = StartSteps(frames_, Owner(), [this] {
        if (opacity > 0) {
            // Rounding leaves a trace above 0 after five steps from 1; the sixth goes below 0, and
            // the seventh hides the window.
            opacity -= STEP;
            Touch();
            return true;
        }
        // The end of the fade-out: everything of the window stops but a closing action that
        // is still waiting for its frame (a window closed in its first frames fades out
        // before that frame comes).
        frames_.CancelAll(Owner());
        fadeId_ = 0;
        HideWindow();
        Set(opacity, 1.0f);
        return false;
    });
}

void WindowFade::Hide() {
    frames_.CancelAll(Owner());
    frames_.CancelAll(ActionOwner());
    fadeId_ = 0;
    HideWindow();
}

bool WindowFade::IsFadingOut() const {
    // fadeIsOut_ stays set after the fade has ended, so the pending test is needed too.
    return fadeIsOut_ && frames_.IsPending(fadeId_);
}

}  // namespace talver
