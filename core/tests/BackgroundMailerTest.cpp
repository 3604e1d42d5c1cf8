/*
 * Checks that BackgroundMailer sends on a worker thread but hands each outcome to its callback on
 * the thread that ticks the FrameLoop. GatedMailer holds every send until `release` is set, so a
 * test can look at the state while a send is surely unfinished. The owner's address ties a
 * callback to its receiver, and cancelling that owner drops the callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/platform/BackgroundMailer.h"

namespace talver {
namespace {

// Sends on the worker thread, answering once released.
class GatedMailer : public BackgroundMailer {
  public:
    // Opens the gate before joining, or JoinAll would wait forever for a held send. The join
    // belongs in this class because a running Send still uses its members.
    ~GatedMailer() override {
        release = true;
        JoinAll();
    }
    std::optional<std::string> Send(const MailServer&, const MailMessage& message) override {
        worker = std::this_thread::get_id();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (message.subject == "fail") return "refused";
        return std::nullopt;
    }
    std::atomic<bool> release{false};
    std::atomic<std::thread::id> worker;
};

TEST(BackgroundMailer, TheOutcomeArrivesOnTheFrameThreadAfterTheSendEnded) {
    FrameLoop frames;
    GatedMailer mailer;
    std::vector<std::optional<std::string>> outcomes;
    std::thread::id doneOn;
    int owner = 0;
    for (const char* subject : {"ok", "fail"}) {
        mailer.SendAsync({}, MailMessage{"a", "b", subject, "", {}}, frames, &owner,
                         [&](const std::optional<std::string>& error) {
                             outcomes.push_back(error);
                             doneOn = std::this_thread::get_id();
                         });
    }
    frames.Tick(0.016f);
    EXPECT_TRUE(outcomes.empty());  // still sending: the frame goes on
    mailer.release = true;
    // Polls for a limited number of rounds, so a lost outcome fails the size check instead of
    // hanging.
    for (int i = 0; i < 5000 && outcomes.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frames.Tick(0.001f);
    }
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(doneOn, std::this_thread::get_id());
    EXPECT_NE(mailer.worker.load(), std::this_thread::get_id());
    // The two sends may finish in either order, so both are accepted.
    EXPECT_TRUE((outcomes[0] == std::nullopt && outcomes[1] == "refused") ||
                (outcomes[1] == std::nullopt && outcomes[0] == "refused"));
    frames.Tick(0.016f);
    EXPECT_EQ(outcomes.size(), 2u);  // each outcome once
}

TEST(BackgroundMailer, AnOwnerThatCancelsHearsNothing) {
    FrameLoop frames;
    bool heard = false;
    int owner = 0;
    {
        GatedMailer mailer;  // its end lets the send finish and waits for it
        mailer.SendAsync({}, {}, frames, &owner,
                         [&](const std::optional<std::string>&) { heard = true; });
        frames.CancelAll(&owner);
    }
    // The send has ended with the mailer, so an outcome still queued would be delivered by this
    // tick.
    frames.Tick(0.016f);
    EXPECT_FALSE(heard);
}

}  // namespace
}  // namespace talver
