// The match file's journal: the write-ahead log while it is played, one file at rest, and a log
// left by a killed process taken in on the next open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/data/GameFileCheck.h"
#include "core/db/DbConnection.h"
#include "core/db/DbJournal.h"
#include "core/tests/GameFixture.h"
#include "core/tests/WriteProtect.h"
#include "core/testsupport/TempDir.h"

namespace talver::test {
namespace {

namespace fs = std::filesystem;

class DbJournalTest : public GameFixture {
  protected:
    std::string File() const { return dir.File("game.db"); }
    bool Exists(const std::string& path) const { return fs::exists(path); }
    // Copies the file and its log as they are on disk now: what a killed process leaves.
    std::string CopyAsKilled(const std::string& name) {
        const std::string copy = dir.File(name + ".db");
        fs::copy_file(File(), copy);
        fs::copy_file(File() + "-wal", copy + "-wal");
        return copy;
    }
    // A save cut off before its commit: the file with the changed pages of a big order already
    // written into it (a small page cache spills them) and the hot journal that undoes them.
    std::string CutOffSave(const std::string& name) {
        data.reset();
        const std::string copy = dir.File(name + ".db");
        DbConnection con(File(), DbOpenMode::ReadWrite);
        con.Execute("PRAGMA cache_size = 1");
        con.Begin();
        con.Execute("UPDATE Hexes SET owner = 'RKKA', honor = honor + 1");
        con.Execute("UPDATE Tokens SET position = NULL, info = 'cut'");
        fs::copy_file(File(), copy);
        fs::copy_file(File() + "-journal", copy + "-journal");
        con.Rollback();
        return copy;
    }
    // The committed content of a file, or its error.
    static std::string Content(const std::string& path) {
        try {
            Data d(std::make_unique<DbConnection>(path, DbOpenMode::ReadOnly), DataContext{});
            GameFileCheck::CheckSavedGame(d.Con());
            return std::to_string(d.GetTokenPosition(101)) + " " +
                   d.Con().ReadText("SELECT owner FROM Hexes WHERE id = 0").value_or("?");
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

TEST_F(DbJournalTest, PlayedInTheLogAndOneFileAtRest) {
    DbJournal::HoldForPlay(data->Con());
    EXPECT_EQ(data->Con().ReadText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(data->Con().ReadInt("PRAGMA synchronous"), 2);  // FULL
    data->SetTokenPosition(101, 31, false);
    EXPECT_TRUE(Exists(File() + "-wal"));
    EXPECT_FALSE(Exists(File() + "-shm"));  // the log's index is kept in memory

    DbJournal::ToOneFile(data->Con());
    EXPECT_EQ(data->Con().ReadText("PRAGMA journal_mode"), "delete");
    EXPECT_FALSE(Exists(File() + "-wal"));
    EXPECT_EQ(data->GetTokenPosition(101), 31);

    DbJournal::HoldForPlay(data->Con());
    data->SetTokenPosition(101, 47, false);
    data.reset();  // closing puts the file back to one file
    EXPECT_FALSE(Exists(File() + "-wal"));
    DbConnection con(File(), DbOpenMode::ReadOnly);
    EXPECT_EQ(con.ReadText("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(con.ReadInt("SELECT position FROM Tokens WHERE id = 101"), 47);
}

TEST_F(DbJournalTest, LogLeftByAKilledProcessIsTakenIn) {
    DbJournal::HoldForPlay(data->Con());
    data->SetTokenPosition(101, 31, false);  // committed to the log only
    const std::string continued = CopyAsKilled("continued");
    const std::string joined = CopyAsKilled("joined");
    const std::string read = CopyAsKilled("read");

    // Continuing the match opens it and takes the log in.
    auto again = Continue("continued");
    EXPECT_EQ(again->GetTokenPosition(101), 31);
    again.reset();
    EXPECT_FALSE(Exists(continued + "-wal"));

    // Before a closed file is copied or sent, its log is taken in.
    DbJournal::JoinClosedFile(joined);
    EXPECT_FALSE(Exists(joined + "-wal"));
    {
        DbConnection con(joined, DbOpenMode::ReadOnly);
        EXPECT_EQ(con.ReadInt("SELECT position FROM Tokens WHERE id = 101"), 31);
    }

    // A tool that only reads sees the logged commit too.
    auto con = GameFileCheck::OpenForReading(read);
    EXPECT_EQ(con->ReadInt("SELECT position FROM Tokens WHERE id = 101"), 31);
}

TEST_F(DbJournalTest, ACutOffSaveIsCopiedWithItsJournalAndRolledBack) {
    const std::string committed = Content(File());
    const std::string cut = CutOffSave("cut");
    EXPECT_NE(ReadBytes(cut), ReadBytes(File())) << "the order's pages did not reach the file";
    const std::string cutBytes = ReadBytes(cut), journalBytes = ReadBytes(cut + "-journal");

    // Copied to be continued: the copy is the committed match, the source is not written.
    const std::string target = dir.File("target.db");
    WriteBytes(target + "-journal", "a stale journal of another file");
    DbJournal::CopyClosedFile(cut, target);
    EXPECT_EQ(Content(target), committed);
    EXPECT_FALSE(Exists(target + "-journal"));
    EXPECT_EQ(ReadBytes(cut), cutBytes);
    EXPECT_EQ(ReadBytes(cut + "-journal"), journalBytes);

    // Continued where it lies: rolled back in place.
    DbJournal::CopyClosedFile(cut, cut);
    EXPECT_EQ(Content(cut), committed);
    EXPECT_FALSE(Exists(cut + "-journal"));
}

TEST_F(DbJournalTest, ACopyTakesTheLogWithIt) {
    DbJournal::HoldForPlay(data->Con());
    data->SetTokenPosition(101, 31, false);  // committed to the log only
    const std::string killed = CopyAsKilled("killed");
    const std::string target = dir.File("target.db");
    DbJournal::CopyClosedFile(killed, target);
    EXPECT_FALSE(Exists(target + "-wal"));
    EXPECT_TRUE(Exists(killed + "-wal"));
    EXPECT_EQ(Content(target).substr(0, 3), "31 ");
}

// A tool that only reads a file with a log beside it sees every logged commit and writes
// nothing beside the file: in a writable folder no "-shm" is left, and on read-only media the
// file still reads (it is not reported damaged).
TEST_F(DbJournalTest, AReaderOfALoggedFileWritesNothingBesideIt) {
    DbJournal::HoldForPlay(data->Con());
    data->SetTokenPosition(101, 31, false);  // committed to the log only
    const std::string folder = dir.File("media/");
    fs::create_directory(folder);
    const std::string file = folder + "killed.db";
    fs::copy_file(File(), file);
    fs::copy_file(File() + "-wal", file + "-wal");
    const std::string bytes = ReadBytes(file), log = ReadBytes(file + "-wal");
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    for (const bool readOnlyMedia : {false, true}) {
        SCOPED_TRACE(readOnlyMedia ? "read-only media" : "writable folder");
        std::vector<std::unique_ptr<test::WriteProtect>> protect;
        if (readOnlyMedia) {
            for (const std::string& p : {file, file + "-wal", folder})
                protect.push_back(std::make_unique<test::WriteProtect>(p));
            if (!protect.back()->Holds()) GTEST_SKIP() << "cannot write-protect " << folder;
        }
        {
            auto con = GameFileCheck::OpenForReading(file);
            EXPECT_EQ(con->Path(), file);
            EXPECT_EQ(con->ReadInt("SELECT position FROM Tokens WHERE id = 101"), 31);
            EXPECT_EQ(listing(), before) << "written beside the file while reading";
        }
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(ReadBytes(file), bytes);
        EXPECT_EQ(ReadBytes(file + "-wal"), log);
    }
}

}  // namespace
}  // namespace talver::test
