#pragma once
// The base of mailers that talk to a server: SendAsync runs Send on a thread of its own and
// hands the outcome to the frame loop's thread at the first frame after the send ended, so that
// the screen keeps running meanwhile. The frame loops used must outlive the mailer; the
// destructor waits for sends still running.

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/platform/IMailer.h"

namespace talver {

class BackgroundMailer : public IMailer {
  public:
    ~BackgroundMailer() override;

    void SendAsync(const MailServer& server, const MailMessage& message, FrameLoop& frames,
                   TimerOwner owner, Done done) override;

  protected:
    // Derived destructors call this first, so that no send runs on a half-destroyed mailer.
    void JoinAll();

  private:
    struct Job;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace talver
