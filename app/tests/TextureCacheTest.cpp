// The map's texture cache keeps what the current frame uses and what is pinned, drops the least
// recently used entries first once over its budget; the zoom levels never shrink a picture by
// more than a fifth.
#include <gtest/gtest.h>

#include <QQuickWindow>

#include "app/map/MapLevel.h"
#include "app/map/TextureCache.h"

namespace talver {
namespace {

QImage Picture() {
    QImage image(64, 64, QImage::Format_RGB32);  // 16 KiB
    image.fill(Qt::white);
    return image;
}

TEST(TextureCacheTest, DropsTheLeastRecentlyUsedButNeverTheCurrentFrameOrPinned) {
    QQuickWindow window;
    const qint64 one = Picture().sizeInBytes();
    TextureCache cache(window, 3 * one);
    cache.Add({1, 1.0f}, Picture(), true);  // pinned
    cache.Add({2, 1.0f}, Picture());
    cache.BeginFrame();
    cache.Add({3, 1.0f}, Picture());
    cache.BeginFrame();
    EXPECT_NE(cache.Find({2, 1.0f}), nullptr);  // 2 is now more recent than 3
    cache.Add({4, 1.0f}, Picture());
    cache.Add({5, 1.0f}, Picture());
    cache.Trim();
    // Over by two: 3 (oldest unpinned) goes; 2, 4 and 5 were used in this frame and stay.
    EXPECT_NE(cache.Find({1, 1.0f}), nullptr);
    EXPECT_EQ(cache.Find({3, 1.0f}), nullptr);
    EXPECT_NE(cache.Find({2, 1.0f}), nullptr);
    EXPECT_NE(cache.Find({5, 1.0f}), nullptr);
    EXPECT_EQ(cache.Bytes(), 4 * one);
    cache.BeginFrame();
    cache.Find({5, 1.0f});
    cache.Trim();
    EXPECT_EQ(cache.Count(), 3u);  // the pinned one, 5 and one more fit
    EXPECT_NE(cache.Find({1, 1.0f}), nullptr);
    EXPECT_NE(cache.Find({5, 1.0f}), nullptr);
    // The same look at another scale is another entry.
    EXPECT_EQ(cache.Find({5, 2.0f}), nullptr);
}

TEST(TextureCacheTest, ZoomLevelsAreNeverMoreThanAFifthCoarse) {
    for (const double scale : {0.2, 0.25, 0.28, 0.3, 0.6, 1.0, 1.15, 1.4, 1.68, 3.0}) {
        SCOPED_TRACE(scale);
        const int level = MapLevel::For(scale);
        ASSERT_GE(level, 0);
        ASSERT_LT(level, MapLevel::COUNT);
        if (scale < MapLevel::Scale(0) || scale > MapLevel::Scale(MapLevel::COUNT - 1)) continue;
        EXPECT_GE(MapLevel::Scale(level), scale * 0.999);
        EXPECT_LT(MapLevel::Scale(level), scale * 1.2);
    }
}

}  // namespace
}  // namespace talver
