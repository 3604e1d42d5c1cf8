#pragma once
// The frame times while the map view pans and zooms across the whole map with every piece
// shown, printed one line each:
//   frame_ms_zoom p50=... p99=... frames=...                         (zooming while panning)
//   map_sharp_ms ms=... frames=... sharp=0|1   (then, once the zoom has eased out, standing
//                                               still: until no picture of another scale
//                                               stands in for its own)
//   frame_ms_pan zoom=... p50=... p99=... frames=...                 (panning at a fixed zoom)
//   frame_ms p50=... p99=... frames=... grab_unchanged_ms p50=...   (every frame of the sweep)
//   frame_ms_bare p50=... p99=... frames=...     (a bare window's, after each part of the sweep)
//   frame_ms_vs_bare p50=... p99=...             (the sweep's figures over the bare window's)
// Every frame is the adapters' reading and a full render read back by grabWindow (an upper
// bound of a displayed frame), with the map's frame budget for new pictures.

namespace talver {

class AppWindow;
class Device;

class MapSweep {
  public:
    // The sweep over the map of a device in its main screen, shown in the window; the view is
    // put back where it was.
    static void Run(AppWindow& window, Device& d);
};

}  // namespace talver
