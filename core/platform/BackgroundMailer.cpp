/*
 * Runs each send on its own thread and polls for its end from a frame callback, so Done is called
 * from the frame loop. A shared Job links the two sides and lives until both let go of it.
 */
#include "core/platform/BackgroundMailer.h"

#include <atomic>
#include <exception>

namespace talver {

struct BackgroundMailer::Job {
    std::atomic<bool> finished{false};
    std::optional<std::string> error;  // written by the worker before `finished`
};

BackgroundMailer::~BackgroundMailer() {
    JoinAll();
}

void BackgroundMailer::JoinAll() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Joining happens outside the lock, on a list taken over whole.
        threads.swap(threads_);
    }
    for (auto& t : threads) {
        if (t.joinable()) t.join();
    }
}

void BackgroundMailer::SendAsync(const MailServer& server, const MailMessage& message,
                                 FrameLoop& frames, TimerOwner owner, Done done) {
    auto job = std::make_shared<Job>();
    {
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, job, server, message] {
            try {
                job->error = Send(server, message);
            } catch (const std::exception& e) {
                job->error = e.what();
            }
            // The release store pairs with the acquire load in the callback, making error readable
            // once finished is seen.
            job->finished.store(true, std::memory_order_release);
        });
    }
    // Shared because the callback must cancel itself by an id known only after OnFrame returns.
    auto id = std::make_shared<FrameLoop::TimerId>(0);
    *id = frames.OnFrame(owner, [job, id, &frames, done = std::move(done)](float) {
        if (!job->finished.load(std::memory_order_acquire)) return;
        frames.Cancel(*id);
        done(job->error);
    });
}

}  // namespace talver
