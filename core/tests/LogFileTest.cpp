#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/LogFile.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

using test::ReadBytes;
using test::TempDir;

class LogFileTest : public ::testing::Test {
  protected:
    LogFileTest()
        : folder(dir.Path()),
          file(
              folder, frames, [this] { return connected; },
              [this](const std::string& line) {
                  // The nested Error re-enters the same LogFile while the outer entry is still
                  // being handled, so passing this line on again would recurse without end.
                  forwarded.push_back(line);
                  // The layer records the line itself, as an error, on this device.
                  log.Error("net", "[Netcode] " + line);
              },
              [this](const std::string& line) { systemLines.push_back(line); }) {
        file.Attach(log);
    }

    // Reads the raw bytes while the LogFile may still hold the file open, so an entry has to be on
    // disk when its call returns.
    std::string Text() const { return ReadBytes(dir.File("log.txt")); }

    // Declaration order matters: file is built last from the members above it and destroyed first,
    // while its callbacks' targets still exist.
    TempDir dir;
    DataFolder folder;
    FrameLoop frames;
    Log log;
    bool connected = false;
    std::vector<std::string> forwarded;
    std::vector<std::string> systemLines;
    LogFile file;
};

TEST_F(LogFileTest, EntriesAreWrittenInTheFormatOfTheirKind) {
    struct Case {
        LogEntry entry;
        std::string line;
    };
    // Only Error and Exception carry their stack, after " >> "; a stack of several lines keeps its
    // line breaks.
    const Case cases[] = {
        {{LogType::Warning, "X", "ignored stack"}, "X\n"},
        {{LogType::Message, "сообщение", "at B"}, "сообщение\n"},
        {{LogType::Assertion, "assert", "at C"}, "assert\n"},
        {{LogType::Error, "Y", "at A"}, "Y >> at A\n"},
        {{LogType::Exception, "boom", "at A\nat B"}, "boom >> at A\nat B\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        log.Report("test", c.entry);
        expected += c.line;
    }
    EXPECT_EQ(Text(), expected);
}

TEST_F(LogFileTest, PlainWritesAndErrorsOfThePlatformLogReachTheFile) {
    log.Write("game", "строка");
    log.Error("game", "ошибка");
    // An error logged without a stack keeps the separator, hence the trailing " >> ".
    EXPECT_EQ(Text(), "строка\nошибка >> \n");
}

TEST_F(LogFileTest, ARestartEmptiesTheFile) {
    log.Write("game", "old run");
    file.Clear();
    EXPECT_FALSE(folder.Exists("log.txt"));
    log.Write("game", "new run");
    EXPECT_EQ(Text(), "new run\n");
}

// The file stays open between entries; deleted behind its back (a restart of the game does so),
// it is made again for the next entry.
TEST_F(LogFileTest, AFileDeletedBetweenEntriesIsMadeAgain) {
    log.Write("game", "old run");
    // Deletes through the folder, so the LogFile is not told; the second entry after it proves
    // that the new file is appended to.
    folder.Delete("log.txt");
    log.Write("game", "new run");
    log.Write("game", "and on");
    EXPECT_EQ(Text(), "new run\nand on\n");
}

TEST_F(LogFileTest, ErrorsArePassedOnOnlyWhileConnectedAndOnlyOnce) {
    // This error is written but not queued for a later connection: the list checked below holds E
    // alone.
    log.Error("game", "unconnected");
    EXPECT_TRUE(forwarded.empty());

    connected = true;
    log.Report("game", {LogType::Exception, "E", "at A"});
    log.Report("game", {LogType::Warning, "W", "at A"});
    EXPECT_EQ(forwarded, std::vector<std::string>{"E >> at A"});
    // The layer's own line is written, not passed on again.
    EXPECT_EQ(Text(), "unconnected >> \n[Netcode] E >> at A >> \nE >> at A\nW\n");
}

TEST_F(LogFileTest, ConcurrentEntriesAreWholeLinesAndPassedOnAtTheNextFrame) {
    connected = true;
    constexpr int kThreads = 8, kEntries = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEntries; ++i) {
                // The long run of one letter per thread, 'a' to 'h', makes a torn or mixed line
                // show up.
                const std::string text = "thread " + std::to_string(t) + " entry " +
                                         std::to_string(i) + " " + std::string(300, 'a' + t);
                file.Handle({i == 0 ? LogType::Error : LogType::Message, text, "at T"});
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_TRUE(forwarded.empty());  // the layer is the main thread's

    // Threads finish in no fixed order, so lines are compared as a set. The file is read before
    // the tick, which would add the layer's own lines.
    std::set<std::string> lines;
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);) lines.insert(line);
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEntries; ++i) {
            expected.insert("thread " + std::to_string(t) + " entry " + std::to_string(i) + " " +
                            std::string(300, 'a' + t) + (i == 0 ? " >> at T" : ""));
        }
    }
    EXPECT_EQ(lines, expected);

    // Delivers the queued errors on this thread: entry 0 of each of the 8 threads, so 8 lines.
    frames.Tick(0.016f);
    EXPECT_EQ(forwarded.size(), static_cast<size_t>(kThreads));
}

TEST_F(LogFileTest, AFailedWriteGoesToTheSystemLogAndTheNextEntryIsWritten) {
    // A directory under the log's name makes opening the file fail.
    std::filesystem::create_directory(dir.File("log.txt"));
    log.Write("game", "lost");
    ASSERT_EQ(systemLines.size(), 1u);
    EXPECT_EQ(systemLines[0].rfind("Exception: ", 0), 0u) << systemLines[0];
    std::filesystem::remove(dir.File("log.txt"));
    log.Write("game", "kept");
    EXPECT_EQ(Text(), "kept\n");
    EXPECT_EQ(systemLines.size(), 1u);
}

}  // namespace
}  // namespace talver
