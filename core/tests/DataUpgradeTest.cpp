/*
 * Checks what opening a saved game does to its file: older layouts are upgraded step by step to
 * version 12, a current file is not changed, and a refused or failed upgrade leaves the bytes as
 * they were. The tests start from a new game, turn it back into an older layout, close it and open
 * it again with Continue. They then compare the log lines, the tables or the raw bytes. The file
 * has to be closed before its bytes are compared with an earlier copy or it is opened anew, so the
 * order of the resets matters. The last two tests cover the journal mode and what a plain copy of
 * the file contains.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/data/Data.h"
#include "core/data/DbHash.h"
#include "core/data/OrderLog.h"
#include "core/db/DataError.h"
#include "core/tests/GameFixture.h"

namespace talver::test {
namespace {

class DataUpgradeTest : public GameFixture {
  protected:
    // A saved game of an older layout: no player names (before 11), no order log (before 12).
    void MakeOldFile(int version) {
        // The step from version 10 inserts these two names and fails if they are already there, so
        // a file older than 11 must not have them.
        if (version < 11) {
            data->Con().Execute("DELETE FROM Game WHERE key IN ('HostName', 'ClientName')");
        }
        data->Con().Execute("DROP TABLE OrderLog");
        data->Con().SetUserVersion(version);
        // Closes the file, so the next Continue opens it afresh. The log is then cleared to hold
        // only the lines of that opening.
        data.reset();
        log.clear();
    }
    std::string Path() const { return dir.File("game.db"); }
    std::vector<std::pair<std::string, std::string>> Params() {
        std::vector<std::pair<std::string, std::string>> rows;
        // In rowid order the names added by the upgrade come after the seven parameters already
        // there, at indexes 7 and 8.
        DbQuery q = data->Con().Query("SELECT key, value FROM Game ORDER BY rowid");
        while (q.Next()) rows.emplace_back(q.Text(0), q.Text(1));
        return rows;
    }
};

// A step is numbered by the version it starts from: a file of version 10 logs steps 10 and 11, one
// of version 0 logs twelve lines, 0 to 11.
std::string UpgradeLine(int step) {
    return "Производится обновление №" + std::to_string(step) + " структуры БД.";
}

TEST_F(DataUpgradeTest, OlderFilesGainThePlayerNames) {
    for (const int version : {10, 7, 0}) {
        data.reset();  // one open of the file at a time
        data = NewGame();
        MakeOldFile(version);
        data = Continue();

        std::vector<std::string> expected = {"Файл БД: " + Path()};
        for (int step = version; step <= 11; ++step) expected.push_back(UpgradeLine(step));
        EXPECT_EQ(log, expected) << "version " << version;
        EXPECT_EQ(data->Con().UserVersion(), 12);
        const auto params = Params();
        ASSERT_EQ(params.size(), 9u);
        EXPECT_EQ(params[0], (std::pair<std::string, std::string>{"DBHost", "game"}));
        EXPECT_EQ(params[7], (std::pair<std::string, std::string>{"HostName", "---"}));
        EXPECT_EQ(params[8], (std::pair<std::string, std::string>{"ClientName", "---"}));
        EXPECT_EQ(data->Con().ReadInt("SELECT COUNT(*) FROM Tokens"), 89);
    }
}

TEST_F(DataUpgradeTest, OlderFilesGainAnOrderLogOpenedByTheFileAsItWas) {
    for (const int version : {11, 10}) {
        data.reset();
        data = NewGame();
        // Turn and phase are set away from a new game's values, so the log entry can only have
        // taken them from this file.
        data->SetParam(GameParams::Turn, "4");
        data->SetParam(GameParams::Phase, "2");
        MakeOldFile(version);
        const std::string before = ReadBytes(Path());
        data = Continue();

        const std::vector<OrderLog::Entry> entries = OrderLog::Read(data->Con());
        ASSERT_EQ(entries.size(), 1u) << "version " << version;
        const OrderLog::Entry& upgrade = entries.front();
        EXPECT_EQ(upgrade.seq, 1);
        EXPECT_EQ(upgrade.op, OrderLog::UPGRADE);
        EXPECT_EQ(upgrade.side, Side::None);
        EXPECT_EQ(upgrade.turn, 4);
        EXPECT_EQ(upgrade.phase, 2);
        EXPECT_TRUE(upgrade.dice.empty());
        // The file as the upgrade found it (after the earlier steps, which wrote to it).
        if (version == 11) {
            // The entry's message holds the whole file byte for byte. For version 10 the
            // comparison is left out, since step 10 had already changed the file.
            EXPECT_EQ(std::string(upgrade.message.begin(), upgrade.message.end()), before);
        }
        EXPECT_FALSE(OrderLog::Fault(data->Con()).has_value());
    }
}

TEST_F(DataUpgradeTest, CurrentFileIsLeftAsItIs) {
    data->SetParam(GameParams::ClientName, "Гость");
    data.reset();
    log.clear();
    const std::string before = ReadBytes(Path());
    data = Continue();
    EXPECT_EQ(log, (std::vector<std::string>{"Файл БД: " + Path()}));
    EXPECT_EQ(data->GetParam(GameParams::ClientName), "Гость");
    // Closing is part of the check: neither opening nor closing a current file may write to it.
    data.reset();
    EXPECT_EQ(ReadBytes(Path()), before);
}

TEST_F(DataUpgradeTest, NegativeVersionIsRefused) {
    // Being below 11, this version also loses the player names; the refusal must come before
    // anything is written.
    MakeOldFile(-1);
    const std::string before = ReadBytes(Path());
    EXPECT_THROW(Continue(), DataError);
    EXPECT_EQ(ReadBytes(Path()), before);
}

TEST_F(DataUpgradeTest, FailedStepLeavesTheFileAsItWas) {
    data->Con().Execute("DROP TABLE OrderLog");
    data->Con().SetUserVersion(10);  // names already there: the step's insert fails
    data.reset();
    const std::string before = ReadBytes(Path());
    EXPECT_THROW(Continue(), DataError);
    EXPECT_EQ(ReadBytes(Path()), before);
}

TEST_F(DataUpgradeTest, WriteAheadLogFileReturnsToTheRollbackJournal) {
    data->Con().ReadText("PRAGMA journal_mode = WAL");
    data.reset();
    data = Continue();
    EXPECT_EQ(data->Con().ReadText("PRAGMA journal_mode"), "delete");
    data->SetParam(GameParams::Turn, "2");
    EXPECT_FALSE(std::filesystem::exists(Path() + "-wal"));
}

TEST_F(DataUpgradeTest, CommittedOrdersAreInTheFileAlone) {
    data->Begin();
    data->SetTokenPosition(101, 5, false);
    data->End();
    data->Begin();
    data->SetTokenPosition(102, 6, false);  // never committed
    const std::string copy = dir.File("copy.db");
    // Only the main file is copied, with no journal beside it and while an order is still open.
    // The copy must hold the committed move of 101 and the old position, 49, of 102.
    std::filesystem::copy_file(Path(), copy);
    DbConnection other(copy, DbOpenMode::ReadOnly);
    EXPECT_EQ(other.ReadInt("SELECT position FROM Tokens WHERE id = 101"), 5);
    EXPECT_EQ(other.ReadInt("SELECT position FROM Tokens WHERE id = 102"), 49);
    data.reset();  // closing rolls the open order back
    data = Continue();
    EXPECT_EQ(data->GetTokenPosition(102), 49);
}

}  // namespace
}  // namespace talver::test
