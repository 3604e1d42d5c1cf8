#pragma once
// The figures of the program: frame times while the map view pans and zooms across the whole
// map with every piece shown, the start-up time to the name screen against a bare Qt Quick
// window started the same way, and the peak memory of a whole scripted match.
//
// `talver --bench-frames [--size WxH]` prints, one line each:
//   startup_ms talver=... bare=... ratio=... runs=...
//   frame_ms p50=... p99=... frames=... grab_unchanged_ms p50=...   (every frame of the sweep)
//   frame_ms_zoom p50=... p99=... frames=...                         (zooming while panning)
//   frame_ms_pan zoom=... p50=... p99=... frames=...                 (panning at a fixed zoom)
//   frame_ms_bare p50=... p99=... frames=...      (a bare window, frames in turns with the sweep's)
//   frame_ms_vs_bare p50=... p99=...
//   report_open_ms first=... max=... frames=...   (the first report of the run, while it fades in)
//   peak_rss_mb ...
// The frame lines are the map sweep's (MapSweep), taken in the scripted match of the
// screenshots.

#include <QSize>
#include <QString>

namespace talver {

class AppWindow;

class FrameBench {
  public:
    // Every figure: `program` is this program, started again for the start-up figures.
    static int Run(AppWindow& window, QSize size, const QString& program);
};

}  // namespace talver
