/*
 * Routes Qt's process-wide message handler into one Log. The handler is a plain function with no
 * object to work on, so the constructor publishes the log in an atomic pointer that Handle reads
 * for each message.
 */
#include "client/platform/QtMessageLog.h"

#include <QString>
#include <atomic>
#include <stdexcept>
#include <string>

#include "core/platform/Log.h"

namespace talver {

namespace {

// Atomic because Qt calls the handler on whichever thread wrote the message.
std::atomic<Log*> installed{nullptr};

LogType TypeOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
        case QtInfoMsg:
            return LogType::Message;
        case QtWarningMsg:
            return LogType::Warning;
        case QtCriticalMsg:
            return LogType::Error;
        case QtFatalMsg:
            return LogType::Exception;
    }
    return LogType::Message;
}

std::string WhereOf(const QMessageLogContext& context) {
    // Both are null when Qt recorded no context; otherwise the text reads like "at Run
    // (main.cpp:12)".
    if (!context.file && !context.function) return {};
    std::string where = "at ";
    if (context.function) where += context.function;
    if (context.file)
        where += std::string(" (") + context.file + ":" + std::to_string(context.line) + ")";
    return where;
}

}  // namespace

QtMessageLog::QtMessageLog(Log& log) {
    Log* expected = nullptr;
    // The exchange succeeds only from null, so a second instance throws before it touches Qt's
    // handler.
    if (!installed.compare_exchange_strong(expected, &log))
        throw std::logic_error("QtMessageLog is installed already");
    previous_ = qInstallMessageHandler(&QtMessageLog::Handle);
}

QtMessageLog::~QtMessageLog() {
    // Qt's handler is put back before the pointer is cleared; Handle skips a message that still
    // arrives after that.
    qInstallMessageHandler(previous_);
    installed.store(nullptr);
}

void QtMessageLog::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (Log* log = installed.load()) {
        log->Report("qt", {TypeOf(type), text.toStdString(), WhereOf(context)});
    }
}

}  // namespace talver
