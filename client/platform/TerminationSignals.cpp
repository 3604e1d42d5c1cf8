/*
 * Carries signal numbers from a signal handler to a callback on the Qt event loop through a pipe.
 * WriteSignalNumber finds the write end in handlerFd, and the notifier on the read end calls
 * Drain.
 */
#include "client/platform/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace talver {

namespace {

// The pipe end of the one live instance: a signal handler can reach nothing else.
std::atomic<int> handlerFd{-1};
// A lock inside a signal handler could deadlock with the thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void WriteSignalNumber(int signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const int fd = handlerFd.load();
    if (fd >= 0) {
        const auto number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = write(fd, &number, 1);  // full pipe: dropped
    }
    errno = savedErrno;
}

std::system_error SystemError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    if (handlerFd.load() >= 0) throw std::logic_error("TerminationSignals: one at a time");
    int fds[2];
    // Non-blocking matters at both ends: the handler cannot hang on a full pipe, and Drain's read
    // returns once the pipe is empty.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("TerminationSignals: pipe");
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // Published before the handlers are installed, so that the first signal already finds the
    // pipe.
    handlerFd.store(writeFd_);
    struct sigaction action {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, &previousTerm_) != 0 ||
        sigaction(SIGINT, &action, &previousInt_) != 0) {
        // Built first, because the cleanup calls below may overwrite errno.
        const auto error = SystemError("TerminationSignals: sigaction");
        sigaction(SIGTERM, &previousTerm_, nullptr);
        handlerFd.store(-1);
        close(readFd_);
        close(writeFd_);
        throw error;
    }
    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

TerminationSignals::~TerminationSignals() {
    // The handlers go first, so that later signals no longer head for a pipe about to be closed.
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGINT, &previousInt_, nullptr);
    handlerFd.store(-1);
    notifier_.reset();
    close(readFd_);
    close(writeFd_);
}

void TerminationSignals::Drain() {
    unsigned char number = 0;
    // One activation may cover several signals; each byte gives one call, such as 15 for SIGTERM.
    while (read(readFd_, &number, 1) == 1) {
        if (onSignal_) onSignal_(number);
    }
}

}  // namespace talver
