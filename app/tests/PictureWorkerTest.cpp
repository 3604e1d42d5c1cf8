// The map's painting thread: a picture asked for is painted once and handed over once; what the
// next frame no longer asks for is dropped before it is painted, and a finished picture nobody
// takes is let go; every finished batch is announced.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/map/PictureWorker.h"

namespace talver {
namespace {

using namespace std::chrono_literals;

class PictureWorkerTest : public ::testing::Test {
  protected:
    // A picture whose painting counts itself and, while `hold_` is set, waits to be let go.
    PictureWorker::Paint Counted(int side) {
        return [this, side] {
            {
                std::unique_lock lock(mutex_);
                ++painted_;
                started_.notify_all();
                started_.wait(lock, [this] { return !hold_; });
            }
            QImage image(side, side, QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        };
    }
    void Announced() {
        std::lock_guard lock(mutex_);
        ++announced_;
        started_.notify_all();
    }
    // Waits (for the thread, at most a few seconds) until `done` holds under the lock.
    template <class F>
    bool WaitFor(F done) {
        std::unique_lock lock(mutex_);
        return started_.wait_for(lock, 10s, [&] { return done(); });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        started_.notify_all();
    }
    int Painted() {
        std::lock_guard lock(mutex_);
        return painted_;
    }

    std::mutex mutex_;
    std::condition_variable started_;
    int painted_ = 0, announced_ = 0;
    bool hold_ = false;
    PictureWorker worker_{[this] { Announced(); }};  // last: its thread ends first
};

const TextureCache::Key kA{1, 1.0f}, kB{2, 1.0f}, kC{3, 1.0f};

TEST_F(PictureWorkerTest, PaintsAPictureOnceAndHandsItOverOnce) {
    worker_.BeginFrame();
    worker_.Request(kA, Counted(8));
    ASSERT_TRUE(WaitFor([this] { return announced_ >= 1; }));
    worker_.Request(kA, Counted(8));  // finished already: not painted again
    const std::optional<QImage> image = worker_.Take(kA);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(8, 8));
    EXPECT_FALSE(worker_.Take(kA).has_value());
    EXPECT_FALSE(worker_.Take(kB).has_value());
    EXPECT_EQ(Painted(), 1);
    EXPECT_FALSE(worker_.Busy());
}

TEST_F(PictureWorkerTest, AsksNotRepeatedInTheNextFrameAreDroppedBeforeTheyArePainted) {
    hold_ = true;
    worker_.BeginFrame();
    worker_.Request(kA, Counted(4));  // holds the thread
    ASSERT_TRUE(WaitFor([this] { return painted_ == 1; }));
    worker_.Request(kA, Counted(4));  // being painted: not asked twice
    worker_.Request(kB, Counted(4));
    worker_.Request(kC, Counted(4));
    worker_.BeginFrame();
    worker_.Request(kC, Counted(4));  // C is still wanted, B is not
    worker_.BeginFrame();             // B was not repeated in the last frame: dropped
    worker_.Request(kC, Counted(4));
    EXPECT_TRUE(worker_.Busy());
    Release();
    ASSERT_TRUE(WaitFor([this] { return painted_ == 2 && announced_ >= 1; }));
    EXPECT_TRUE(worker_.Take(kA).has_value());
    EXPECT_TRUE(worker_.Take(kC).has_value());
    EXPECT_FALSE(worker_.Take(kB).has_value());
    EXPECT_EQ(Painted(), 2);
}

TEST_F(PictureWorkerTest, AFinishedPictureNobodyTakesInTheNextFrameIsLetGo) {
    worker_.BeginFrame();
    worker_.Request(kA, Counted(4));
    ASSERT_TRUE(WaitFor([this] { return announced_ >= 1; }));
    worker_.BeginFrame();  // finished during the frame before: still there
    worker_.BeginFrame();  // not taken in the last frame: let go
    EXPECT_FALSE(worker_.Take(kA).has_value());
    EXPECT_FALSE(worker_.Busy());
    // Asked for again, it is painted again.
    worker_.Request(kA, Counted(4));
    ASSERT_TRUE(WaitFor([this] { return announced_ >= 2; }));
    EXPECT_TRUE(worker_.Take(kA).has_value());
    EXPECT_EQ(Painted(), 2);
}

}  // namespace
}  // namespace talver
