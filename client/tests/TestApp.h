#pragma once
// Test helper: the one Qt application of the client test program, made on first use, and a run
// of its event loop until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace talver::test {

// Returns the program's application object, making it on the first call (it lives to the end).
inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "talver_client_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// Runs the event loop until `done()` holds or `timeout_ms` pass; returns whether it held.
inline bool RunUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
    App();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

}  // namespace talver::test
