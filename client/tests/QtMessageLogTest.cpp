// Qt's messages reach the platform log with their kind and where they were written.
// Release builds carry where a message was written only with this defined before Qt's headers.
#define QT_MESSAGELOGCONTEXT
#include <gtest/gtest.h>

#include <QtDebug>
#include <stdexcept>
#include <vector>

#include "client/platform/QtMessageLog.h"
#include "core/platform/Log.h"
#include "core/platform/LogFile.h"

namespace talver {
namespace {

TEST(QtMessageLog, MessagesArriveWithTheirKindAndErrorsWithWhereTheyWereWritten) {
    Log log;
    std::vector<LogEntry> entries;
    log.SubscribeEntries(&entries, [&](const LogEntry& e) { entries.push_back(e); });
    {
        QtMessageLog bridge(log);
        EXPECT_THROW(QtMessageLog second(log), std::logic_error);
        qInfo("info %d", 1);
        qWarning("X");
        qCritical("Y");
    }
    qWarning("after");  // the handler is gone
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].type, LogType::Message);
    EXPECT_EQ(entries[0].text, "info 1");
    EXPECT_EQ(LogFile::Format(entries[1]), "X");
    EXPECT_EQ(entries[2].type, LogType::Error);
    EXPECT_EQ(LogFile::Format(entries[2]).rfind("Y >> at ", 0), 0u) << LogFile::Format(entries[2]);
}

}  // namespace
}  // namespace talver
