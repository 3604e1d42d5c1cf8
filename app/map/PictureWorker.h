#pragma once
// A thread of its own that paints the map's pictures (ground tiles, overlays, counters) into
// images, so that a frame never waits for new pictures: the scene graph asks for what it lacks,
// shows what it has meanwhile, and takes the finished images in a later frame. Requests not
// repeated in the next frame are dropped before they start, so a view that moves on does not
// queue pictures it no longer shows. All calls but the paint functions come from the scene
// graph's thread; `ready` is called in the worker's thread when pictures have been finished
// (at the latest once nothing is left to paint).

#include <QImage>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "app/map/TextureCache.h"

namespace talver {

class PictureWorker {
  public:
    using Paint = std::function<QImage()>;  // runs in the worker's thread

    explicit PictureWorker(std::function<void()> ready);
    ~PictureWorker();
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    // Starts a frame: requests of the frame before that were not repeated since are dropped,
    // and so are finished pictures nobody took in the last frame.
    void BeginFrame();
    // Asks for the picture of a key unless it is already asked for, being painted or finished.
    // `paint` must not read anything another thread may change.
    void Request(TextureCache::Key key, Paint paint);
    // The finished picture of a key, handed over; nothing when it is not finished.
    std::optional<QImage> Take(TextureCache::Key key);
    // Whether anything is asked for, being painted or finished and not taken.
    bool Busy() const;

  private:
    struct Job {
        TextureCache::Key key;
        Paint paint;
        uint64_t frame;  // the last frame that asked for it
    };
    struct Done {
        QImage image;
        uint64_t frame;  // the frame during which it was finished
    };
    void Loop();
    bool Known(TextureCache::Key key) const;

    std::function<void()> ready_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::unordered_map<TextureCache::Key, Done, TextureCache::KeyHash> done_;
    std::optional<TextureCache::Key> painting_;
    uint64_t frame_ = 0;
    bool stop_ = false;
    std::thread thread_;  // last: started once everything above is set up
};

}  // namespace talver
