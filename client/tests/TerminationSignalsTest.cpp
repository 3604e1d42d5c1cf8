// SIGTERM and SIGINT reach the owner's callback on the event loop, not inside the handler; the
// previous handlers come back afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <stdexcept>
#include <vector>

#include "client/platform/TerminationSignals.h"
#include "client/tests/TestApp.h"

namespace talver {
namespace {

std::vector<int> RunLoopCollecting(const std::vector<int>& raised, size_t expected) {
    std::vector<int> seen;
    TerminationSignals watch([&](int signal) { seen.push_back(signal); });
    for (int signal : raised) std::raise(signal);
    EXPECT_TRUE(seen.empty());  // nothing ran inside the handler
    QElapsedTimer clock;
    clock.start();
    while (seen.size() < expected && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return seen;
}

TEST(TerminationSignals, SignalsArriveOnTheEventLoopInOrder) {
    test::App();
    EXPECT_EQ(RunLoopCollecting({SIGTERM, SIGINT, SIGTERM}, 3),
              (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));
}

TEST(TerminationSignals, OneAtATimeAndThePreviousHandlersReturn) {
    test::App();
    static volatile std::sig_atomic_t before = 0;
    auto* previous = std::signal(SIGINT, [](int) { before = before + 1; });
    {
        TerminationSignals watch([](int) {});
        EXPECT_THROW(TerminationSignals([](int) {}), std::logic_error);
    }
    std::raise(SIGINT);
    EXPECT_EQ(before, 1);
    std::signal(SIGINT, previous);
}

}  // namespace
}  // namespace talver
