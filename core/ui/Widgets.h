#pragma once
// The elements of the screen layout as plain data: what a screen shows, whether a button can be
// pressed, which text a label holds. The Qt screens draw these; tests and talver-cli read them.

#include <functional>
#include <string>

namespace talver {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// Anything that can be shown or hidden.
struct Widget {
    bool shown = false;  // drawn and receiving input
    void Show(bool on) { shown = on; }
};

struct Panel : Widget {};

struct Label : Widget {
    std::string text;  // may hold markup: <color>, <b>, <align>, <size>
};

struct Image : Widget {
    std::string sprite;  // atlas picture name
    Color color;         // tint
};

struct Button : Widget {
    bool enabled = true;            // may be pressed while shown
    std::function<void()> onClick;  // connected while the owning screen is active

    // A press as a player makes it: only a shown, enabled, connected button reacts.
    // Returns whether the press did anything.
    bool Press() {
        if (!shown || !enabled || !onClick) return false;
        auto action = onClick;  // the handler may disconnect the button
        action();
        return true;
    }
};

struct TextInput : Widget {
    std::string text;                                  // the entered text
    std::function<void(const std::string&)> onChange;  // runs on every change of the text

    void SetText(const std::string& value) {
        text = value;
        if (onChange) onChange(text);
    }
};

}  // namespace talver
