// The map drawn while its new pictures come from the painting thread: once the view has stood
// still long enough for them, the window shows, pixel for pixel, the map drawn with every
// picture painted at once; meanwhile no part of the map is left without its picture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/map/MapItem.h"
#include "app/window/DeviceModel.h"
#include "core/device/DevicePair.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

constexpr int kWidth = 2340, kHeight = 1080;

// A window holding only a map item of the device, with its own caches and painting thread.
struct MapWindow {
    MapWindow(DeviceModel& model, double budget) {
        window.resize(kWidth, kHeight);
        map.setSize(QSizeF(kWidth, kHeight));
        map.setObjectName("map");
        map.SetModel(&model);
        map.SetRenderBudget(budget);
        map.setParentItem(window.contentItem());
        window.show();
    }
    ~MapWindow() { map.setParentItem(nullptr); }
    // A frame after the item's queued calls, as the event loop would deliver them.
    QImage Frame() {
        QCoreApplication::sendPostedEvents(&map, QEvent::MetaCall);
        map.Sync();
        return window.grabWindow();
    }

    QQuickWindow window;
    MapItem map;
};

class MapPicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PairOptions options;
        options.dataDir = dir_.Path() + "pair";
        pair_ = std::make_unique<DevicePair>(options);
        pair_->Start();
        device_ = &pair_->BySide(pair_->Host().game.ActiveSide);
        MapItem::Configure(*device_, QSizeF(kWidth, kHeight));
        model_.SetDevice(device_);
    }
    // Places the view at a zoom over a point of the map (fractions of its size) and lets the
    // zoom's easing end.
    void View(float zoom, Vector2 pivot) {
        device_->screenMain.map.ApplyRemote({0, 0}, pivot, zoom);
        pair_->Advance(3000);
    }

    test::TempDir dir_;  // outlives the devices
    std::unique_ptr<DevicePair> pair_;
    Device* device_ = nullptr;
    DeviceModel model_;
};

// The share of pixels that differ between two frames by more than the blend's rounding (a
// channel off by one or two where layers meet).
double Differing(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) return 1;
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int most = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                                       std::abs(qGreen(p[col]) - qGreen(q[col])),
                                       std::abs(qBlue(p[col]) - qBlue(q[col]))});
            differ += most > 2 ? 1 : 0;
        }
    }
    return static_cast<double>(differ) / (static_cast<double>(x.width()) * x.height());
}

// The share of pixels of the colour around the hexes, as where no ground is drawn.
double Bare(const QImage& a) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QRgb bare = QColor("#3c4650").rgb();
    qint64 count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) count += p[col] == bare ? 1 : 0;
    }
    return static_cast<double>(count) / (static_cast<double>(x.width()) * x.height());
}

TEST_F(MapPicturesTest, OnceStillTheMapIsTheOneDrawnAtOnceAndMeanwhileNothingIsMissing) {
    auto& view = device_->screenMain.map;
    const struct {
        const char* name;
        float from, to;  // the zoom the view stood at before, and the one it goes to
        Vector2 pivot;
    } cases[] = {
        {"zoomed in from the start", view.initialZoom, view.maxZoom, {0.4f, 0.6f}},
        {"zoomed out to the whole map", view.maxZoom, view.minZoom, {0.5f, 0.5f}},
        {"between two levels", view.minZoom, (view.initialZoom + view.maxZoom) / 2, {0.6f, 0.3f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapWindow painted(model_, MapItem::FRAME_BUDGET_MS);
        View(c.from, c.pivot);
        painted.Frame();
        for (int i = 0; i < 200 && !painted.map.Sharp(); ++i) painted.Frame();
        View(c.to, c.pivot);
        const QImage first = painted.Frame();
        QImage sharp = first;
        for (int i = 0; i < 400 && !painted.map.Sharp(); ++i) sharp = painted.Frame();
        ASSERT_TRUE(painted.map.Sharp());
        MapWindow atOnce(model_, -1);
        const QImage reference = atOnce.Frame();
        EXPECT_EQ(Differing(sharp, reference), 0.0);
        // The first frame at the new zoom shows other scales' pictures, resampled (it did not
        // wait for its own): no hole of the colour around the hexes where the map has ground.
        EXPECT_GT(Differing(first, reference), 0.001);
        EXPECT_LT(Bare(first), Bare(reference) + 0.01);
    }
}

}  // namespace
}  // namespace talver
