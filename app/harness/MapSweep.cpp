#include "app/harness/MapSweep.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickWindow>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "app/harness/BareFrames.h"
#include "app/harness/Percentiles.h"
#include "app/map/MapItem.h"
#include "app/window/AppWindow.h"
#include "core/device/Device.h"

namespace talver {

namespace {

constexpr int kZoomFrames = 240;
constexpr int kPanFrames = 360;
constexpr float kFrame = 1.0f / 60;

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

// After the sweep stops moving the view and the zoom's easing has run out: the time until the
// map shows every picture at its own scale, frame after frame, each after the map item's queued
// calls (the painting thread asks for a frame so).
void Settle(AppWindow& window, PinchableScrollRect& map, MapItem* item) {
    constexpr int kMaxFrames = 600;
    for (int i = 0; i < kMaxFrames && std::fabs(map.content.scale - map.CurrentZoom) > 0.001f; ++i)
        Frame(window, map);
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    do {
        if (item) QCoreApplication::sendPostedEvents(item, QEvent::MetaCall);
        Frame(window, map);
        ++frames;
    } while (item && !item->Sharp() && frames < kMaxFrames);
    std::printf("map_sharp_ms ms=%.1f frames=%d sharp=%d\n",
                static_cast<double>(clock.nsecsElapsed()) / 1e6, frames, item && item->Sharp());
}

}  // namespace

void MapSweep::Run(AppWindow& window, Device& d) {
    auto& map = d.screenMain.map;
    MapItem* item = window.Window().findChild<MapItem*>("map");
    if (item) {
        item->ConfigureView(d);
        item->SetRenderBudget(MapItem::FRAME_BUDGET_MS);
    }
    window.Model().SetDevice(&d);
    BareFrames bare(window.Window().size());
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
    // The yardstick's frames after each part of the sweep, as many as it had: a part of each
    // in turn, so that both meet the same load (frame by frame, the switch between the two
    // windows would cost more than either frame).
    const auto yardstick = [&bare](int frames) {
        for (int i = 0; i < frames; ++i) bare.Frame();
    };
    yardstick(kZoomFrames);
    all = zooming;
    const Percentiles zp = Percentiles::Of(zooming);
    std::printf("frame_ms_zoom p50=%.2f p99=%.2f frames=%d\n", zp.p50, zp.p99, kZoomFrames);
    Settle(window, map, item);
    // Panning over the whole map at the smallest, the initial and the largest zoom.
    for (const float z : {map.minZoom, map.initialZoom, map.maxZoom}) {
        map.content.scale = z;
        std::vector<double> panning;
        for (int i = 0; i < kPanFrames; ++i) {
            map.ApplyRemote({0, 0}, PathPoint(static_cast<float>(i) / kPanFrames), z);
            panning.push_back(Frame(window, map));
        }
        const Percentiles pp = Percentiles::Of(panning);
        std::printf("frame_ms_pan zoom=%.2f p50=%.2f p99=%.2f frames=%d\n", z, pp.p50, pp.p99,
                    kPanFrames);
        all.insert(all.end(), panning.begin(), panning.end());
        yardstick(kPanFrames);
    }
    // The read-back alone: the same grab of a frame where nothing changed.
    std::vector<double> grabs;
    QElapsedTimer clock;
    for (int i = 0; i < kZoomFrames / 4; ++i) {
        clock.start();
        const QImage frame = window.Window().grabWindow();
        grabs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const Percentiles ap = Percentiles::Of(all);
    std::printf("frame_ms p50=%.2f p99=%.2f frames=%d grab_unchanged_ms p50=%.2f\n", ap.p50, ap.p99,
                static_cast<int>(all.size()), Percentiles::Of(grabs).p50);
    bare.Print();
    const Percentiles bp = Percentiles::Of(bare.Times());
    std::printf("frame_ms_vs_bare p50=%.2f p99=%.2f\n", ap.p50 / bp.p50, ap.p99 / bp.p99);
    std::fflush(stdout);
    map.ApplyRemote(position, pivot, zoom);
}

}  // namespace talver
