#pragma once
// Qt's own messages (qDebug, qWarning, qCritical, qFatal and those of Qt itself) sent to the
// platform log with their kind and, as call-stack text, where they were written, so that they
// reach the log file like every other entry. One instance at a time per process; Qt's previous
// handler comes back when it is destroyed. The log must outlive the instance. Release builds
// say where a message was written only where QT_MESSAGELOGCONTEXT is defined.

#include <QtGlobal>

namespace talver {

class Log;

class QtMessageLog {
  public:
    // Installs the handler; std::logic_error when another instance exists.
    explicit QtMessageLog(Log& log);
    ~QtMessageLog();
    QtMessageLog(const QtMessageLog&) = delete;
    QtMessageLog& operator=(const QtMessageLog&) = delete;

  private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler previous_ = nullptr;
};

}  // namespace talver
