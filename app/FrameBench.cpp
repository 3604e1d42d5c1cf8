#include "app/FrameBench.h"

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "app/AppWindow.h"
#include "app/MapItem.h"
#include "app/ScreenshotRun.h"
#include "core/device/Device.h"

namespace talver {

namespace {

constexpr int kZoomFrames = 240;
constexpr int kPanFrames = 360;
constexpr int kStartupRuns = 7;
constexpr float kFrame = 1.0f / 60;

struct Percentiles {
    double p50, p99;
};

Percentiles Of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 99 / 100]};
}

// One frame: the view placed, its easing run, the adapters read and the window rendered.
double Frame(AppWindow& window, PinchableScrollRect& map) {
    QElapsedTimer clock;
    clock.start();
    map.Update(kFrame);
    window.Driver().SyncNow();
    const QImage frame = window.Window().grabWindow();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The pivot on a path over the whole map: from the top edge to the bottom edge, swinging from
// side to side twice.
Vector2 PathPoint(float t) {
    const float x = 0.5f + 0.5f * std::sin(2 * std::numbers::pi_v<float> * 2 * t);
    return {x, 1 - t};
}

// The start-up figure of one start of the program; negative when it printed none.
double StartupOnce(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.start(program, arguments);
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf("startup_ms ");
    if (at < 0) return -1;
    bool ok = false;
    const double ms = out.mid(at + 11).section('\n', 0, 0).trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

// Starts of the program and of a bare window, taken in turns, and their medians.
bool StartupFigures(QSize size, const QString& program) {
    QTemporaryDir data;
    const QString wh = QString("%1x%2").arg(size.width()).arg(size.height());
    std::vector<double> ours, bare;
    for (int i = 0; i < kStartupRuns; ++i) {
        const double a =
            StartupOnce(program, {"--startup-figure", "--size", wh, "--data-dir", data.path()});
        const double b = StartupOnce(program, {"--startup-figure", "--bare", "--size", wh});
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench: a start-up run printed no figure\n");
            return false;
        }
        ours.push_back(a);
        bare.push_back(b);
    }
    const double a = Of(ours).p50, b = Of(bare).p50;
    std::printf("startup_ms talver=%.1f bare=%.1f ratio=%.2f runs=%d\n", a, b, a / b, kStartupRuns);
    std::fflush(stdout);
    return true;
}

}  // namespace

void FrameBench::Sweep(AppWindow& window, Device& d) {
    auto& map = d.screenMain.map;
    if (MapItem* item = window.Window().findChild<MapItem*>("map")) {
        item->ConfigureView(d);
        item->SetRenderBudget(MapItem::FRAME_BUDGET_MS);
    }
    window.Model().SetDevice(&d);
    const Vector2 pivot = map.content.pivot;
    const Vector2 position = map.content.AnchoredPosition();
    const float zoom = map.CurrentZoom;
    std::vector<double> all, zooming;
    // Zooming in and out across the whole range while the view crosses the map.
    for (int i = 0; i < kZoomFrames; ++i) {
        const float t = static_cast<float>(i) / kZoomFrames;
        const float z =
            map.minZoom + (map.maxZoom - map.minZoom) * (0.5f + 0.5f * std::sin(t * 12.6f));
        map.ApplyRemote({0, 0}, PathPoint(t), z);
        zooming.push_back(Frame(window, map));
    }
    all = zooming;
    const Percentiles zp = Of(zooming);
    std::printf("frame_ms_zoom p50=%.2f p99=%.2f frames=%d\n", zp.p50, zp.p99, kZoomFrames);
    // Panning over the whole map at the smallest, the initial and the largest zoom.
    for (const float z : {map.minZoom, map.initialZoom, map.maxZoom}) {
        map.content.scale = z;
        std::vector<double> panning;
        for (int i = 0; i < kPanFrames; ++i) {
            map.ApplyRemote({0, 0}, PathPoint(static_cast<float>(i) / kPanFrames), z);
            panning.push_back(Frame(window, map));
        }
        const Percentiles pp = Of(panning);
        std::printf("frame_ms_pan zoom=%.2f p50=%.2f p99=%.2f frames=%d\n", z, pp.p50, pp.p99,
                    kPanFrames);
        all.insert(all.end(), panning.begin(), panning.end());
    }
    // The read-back alone: the same grab of a frame where nothing changed.
    std::vector<double> grabs;
    QElapsedTimer clock;
    for (int i = 0; i < kZoomFrames / 4; ++i) {
        clock.start();
        const QImage frame = window.Window().grabWindow();
        grabs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const Percentiles ap = Of(all);
    std::printf("frame_ms p50=%.2f p99=%.2f frames=%d grab_unchanged_ms p50=%.2f\n", ap.p50, ap.p99,
                static_cast<int>(all.size()), Of(grabs).p50);
    std::fflush(stdout);
    map.ApplyRemote(position, pivot, zoom);
}

int FrameBench::Run(AppWindow& window, QSize size, const QString& program) {
    if (!StartupFigures(size, program)) return 1;
    QTemporaryDir shots;
    const int code = ScreenshotRun::Run(window, shots.path(), true);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The whole scripted match: two devices and the window in this process.
    std::printf("peak_rss_mb %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return code;
}

}  // namespace talver
