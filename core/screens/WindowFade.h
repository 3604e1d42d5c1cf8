#pragma once
// The base of every window laid over a screen: it fades in when opened and fades out when
// closed, and it can run an action, with up to four arguments, once it starts to close. Every
// fade and delayed action is a per-frame step of the window on the frame loop; hiding the window
// by a quick close or through Hide stops all of them. The end of a fade-out stops them too, all
// but a closing action still waiting for its frame, which runs.

#include <functional>
#include <type_traits>
#include <utility>

#include "core/platform/FrameLoop.h"
#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

// Its revision moves with the window's visibility and opacity and, in the windows built on it,
// with everything they show.
class WindowFade : public Revisioned {
  public:
    // Opacity change per displayed frame.
    static constexpr float STEP = 0.2f;

    explicit WindowFade(FrameLoop& frames);
    virtual ~WindowFade();
    WindowFade(const WindowFade&) = delete;
    WindowFade& operator=(const WindowFade&) = delete;

    Widget window;      // the window itself; hidden after creation
    float opacity = 1;  // whole-window opacity, 0 invisible to 1 opaque

    // Shows the window. Quick: nothing else (a fade that was running stops and the window is
    // opaque). Otherwise the opacity restarts from 0 and fades in; a running fade-out is dropped,
    // so the window opened again stays shown.
    void Open(bool isQuick);
    // Fades out without an action.
    void Close();
    // Fades out and runs `action` one frame after the fade-out began (see FadeOut).
    void Close(std::function<void()> action);
    // Quick: hides at once (opacity untouched) and runs the action at once; otherwise as FadeOut.
    // An empty action is skipped. The arguments are passed through unchanged.
    template <class A>
    void Close(std::function<void(std::type_identity_t<A>)> action, A a, bool isQuick) {
        CloseWith(Bind(std::move(action), std::move(a)), isQuick);
    }
    template <class A, class B>
    void Close(std::function<void(std::type_identity_t<A>, std::type_identity_t<B>)> action, A a,
               B b, bool isQuick) {
        CloseWith(Bind(std::move(action), std::move(a), std::move(b)), isQuick);
    }
    template <class A, class B, class C, class D>
    void Close(std::function<void(std::type_identity_t<A>, std::type_identity_t<B>,
                                  std::type_identity_t<C>, std::type_identity_t<D>)>
                   action,
               A a, B b, C c, D d, bool isQuick) {
        CloseWith(Bind(std::move(action), std::move(a), std::move(b), std::move(c), std::move(d)),
                  isQuick);
    }

    // The fade-in steps: while the opacity is below 1, add STEP and wait for the next frame.
    // The first step runs at once; from 0 the opacity is 1 after the fifth step.
    void FadeIn();
    // Starts PureFadeOut, waits one frame, then runs the action if there is one; the action thus
    // runs while the window is still fading out.
    void FadeOut(std::function<void()> action = {});
    template <class A>
    void FadeOut(std::function<void(std::type_identity_t<A>)> action, A a) {
        FadeOut(Bind(std::move(action), std::move(a)));
    }
    template <class A, class B>
    void FadeOut(std::function<void(std::type_identity_t<A>, std::type_identity_t<B>)> action, A a,
                 B b) {
        FadeOut(Bind(std::move(action), std::move(a), std::move(b)));
    }
    template <class A, class B, class C, class D>
    void FadeOut(std::function<void(std::type_identity_t<A>, std::type_identity_t<B>,
                                    std::type_identity_t<C>, std::type_identity_t<D>)>
                     action,
                 A a, B b, C c, D d) {
        FadeOut(Bind(std::move(action), std::move(a), std::move(b), std::move(c), std::move(d)));
    }
    // The fade-out steps: while the opacity is above 0, subtract STEP and wait for the next
    // frame; then hide the window and set the opacity back to 1. The first step runs at once;
    // from 1 the window is hidden at the seventh step (six frames later). A running fade-in stops.
    void PureFadeOut();

    // Hides the window at once; every step of the window stops.
    void Hide();
    // Whether a fade-out is under way.
    bool IsFadingOut() const;

  protected:
    // The window became shown / hidden; windows connect and remove their handlers here.
    virtual void OnEnable() {}
    virtual void OnDisable() {}

    FrameLoop& Frames() { return frames_; }
    // The owner of every timer and step of the window.
    TimerOwner Owner() const { return this; }

  private:
    template <class F, class... Args>
    static std::function<void()> Bind(F action, Args... args) {
        if (!action) return {};
        return [action = std::move(action), ... args = std::move(args)]() { action(args...); };
    }
    void CloseWith(std::function<void()> action, bool isQuick);
    void StopFade();
    void ShowWindow();
    void HideWindow();
    // The owner of the closing actions waiting for their frame.
    TimerOwner ActionOwner() const { return &actionTag_; }

    FrameLoop& frames_;
    FrameLoop::TimerId fadeId_ = 0;  // the running fade's steps
    bool fadeIsOut_ = false;         // that fade is a fade-out
    char actionTag_ = 0;             // its address owns the closing actions
};

}  // namespace talver
