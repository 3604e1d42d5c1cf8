#pragma once
// The zoom levels at which the map's pictures are drawn and cached while the view zooms: level L
// draws at 0.25 x 2^(L/4) pixels per map unit, so a cached picture is never shrunk by more than a
// fifth on the screen. Level 0 is the overview kept for the whole map. A view that stands still
// has its pictures drawn at its own scale.

#include <algorithm>
#include <cmath>

namespace talver {

struct MapLevel {
    static constexpr int COUNT = 12;  // levels 0 ... 11 (0.25 ... 1.68)

    static double Scale(int level) { return 0.25 * std::exp2(level / 4.0); }
    // The coarsest level at least as fine as the screen's scale.
    static int For(double scale) {
        const int level = static_cast<int>(std::ceil(4 * std::log2(scale / 0.25) - 1e-6));
        return std::clamp(level, 0, COUNT - 1);
    }
};

// How a frame gets the pictures it lacks: at once (every picture at its own scale before the
// frame is shown, as the screenshots need), or from the painting thread, with what is cached
// shown meanwhile.
struct RenderBudget {
    RenderBudget(double ms, bool moving) : ms(ms), moving(moving) {}
    // Whether the frame paints what it lacks itself.
    bool AtOnce() const { return ms < 0; }

    double ms;    // negative: at once; else the painting thread paints
    bool moving;  // the view's scale is changing: pictures are drawn at the zoom levels
};

}  // namespace talver
