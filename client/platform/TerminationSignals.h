#pragma once
// SIGTERM and SIGINT turned into calls on the Qt event loop (the self-pipe trick): the signal
// handler only writes the signal's number into a pipe, which is async-signal-safe; a
// QSocketNotifier on the pipe's other end hands it to the owner's callback from the loop, where
// any work may be done (sending queued messages, closing the connection, printing).
//
// One instance at a time per process; the previous handlers come back when it is destroyed.

#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>

namespace talver {

class TerminationSignals {
  public:
    // Watches SIGTERM and SIGINT until destruction; `onSignal` runs on the event loop of the
    // calling thread with the signal's number, once per signal received. Throws
    // std::logic_error when another instance exists, std::system_error when the pipe or the
    // handlers cannot be set up.
    explicit TerminationSignals(std::function<void(int)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void Drain();

    int readFd_ = -1;                            // the pipe's end watched by the loop
    int writeFd_ = -1;                           // the end the handler writes to
    std::unique_ptr<QSocketNotifier> notifier_;  // wakes the loop when a number arrives
    struct sigaction previousTerm_ {};           // handlers to restore
    struct sigaction previousInt_ {};
    std::function<void(int)> onSignal_;  // the owner's callback
};

}  // namespace talver
