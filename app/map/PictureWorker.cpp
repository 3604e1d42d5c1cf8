#include "app/map/PictureWorker.h"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace talver {

namespace {

// Finished pictures are announced at least this often while more are being painted, so that a
// long queue shows its progress.
constexpr auto kAnnounceEvery = std::chrono::milliseconds(25);

// On a busy machine the frames come first: the painting thread gives way to the thread that
// shows them (a nice value of its own; Linux sets it per thread).
void GiveWay() {
#if defined(__linux__)
    constexpr int kNice = 5;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice);
#endif
}

}  // namespace

PictureWorker::PictureWorker(std::function<void()> ready)
    : ready_(std::move(ready)), thread_([this] { Loop(); }) {}

PictureWorker::~PictureWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void PictureWorker::BeginFrame() {
    std::lock_guard lock(mutex_);
    ++frame_;
    std::erase_if(queue_, [this](const Job& j) { return j.frame + 1 < frame_; });
    std::erase_if(done_, [this](const auto& d) { return d.second.frame + 1 < frame_; });
}

bool PictureWorker::Known(TextureCache::Key key) const {
    return (painting_ && *painting_ == key) || done_.contains(key);
}

void PictureWorker::Request(TextureCache::Key key, Paint paint) {
    {
        std::lock_guard lock(mutex_);
        if (Known(key)) return;
        const auto it = std::find_if(queue_.begin(), queue_.end(),
                                     [key](const Job& j) { return j.key == key; });
        if (it != queue_.end()) {
            it->frame = frame_;
            return;
        }
        queue_.push_back({key, std::move(paint), frame_});
    }
    wake_.notify_one();
}

std::optional<QImage> PictureWorker::Take(TextureCache::Key key) {
    std::lock_guard lock(mutex_);
    const auto it = done_.find(key);
    if (it == done_.end()) return std::nullopt;
    QImage image = std::move(it->second.image);
    done_.erase(it);
    return image;
}

bool PictureWorker::Busy() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty() || painting_ || !done_.empty();
}

void PictureWorker::Loop() {
    GiveWay();
    auto announced = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        painting_ = job.key;
        lock.unlock();
        QImage image = job.paint();
        job.paint = nullptr;  // whatever it holds goes here, outside the lock
        lock.lock();
        painting_.reset();
        done_[job.key] = {std::move(image), frame_};
        const auto now = std::chrono::steady_clock::now();
        if (queue_.empty() || now - announced >= kAnnounceEvery) {
            announced = now;
            lock.unlock();
            ready_();
            lock.lock();
        }
    }
}

}  // namespace talver
