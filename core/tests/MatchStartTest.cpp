#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

#include "core/db/DataError.h"
#include "core/game/MatchDate.h"
#include "core/tests/PairFixture.h"

namespace talver::testing {
namespace {

class MatchStartTest : public PairTest {};

TEST_F(MatchStartTest, NewMatchStartsTheSameOnBothDevices) {
    StartPair();
    Device& host = pair->Host();
    Device& client = pair->Client();
    EXPECT_TRUE(host.game.IsRKKA_OnPC);
    EXPECT_FALSE(client.game.IsRKKA_OnPC);
    // Only the host's file is named by the stem; the client's is second.db, and DBHost holds the
    // host's stem in both.
    EXPECT_EQ(host.game.FullDBName, host.folder.Path() + "202304050903070.db");
    EXPECT_EQ(client.game.FullDBName, client.folder.Path() + "second.db");
    EXPECT_EQ(host.game.Data->GetParam(GameParams::DBHost), "202304050903070");
    EXPECT_EQ(client.game.Data->GetParam(GameParams::DBHost), "202304050903070");
    EXPECT_EQ(host.game.Data->GetParam(GameParams::ClientName), "Клиент");
    EXPECT_EQ(client.game.Data->GetParam(GameParams::HostName), "Хост");
    EXPECT_EQ(host.game.SecondPlayerName, "Клиент");
    EXPECT_EQ(client.game.SecondPlayerName, "Хост");
    EXPECT_EQ(host.game.ScoreHexRKKA, 6);
    EXPECT_EQ(host.game.ScoreHexGermany, 16);
    EXPECT_TRUE(host.screenMain.screen.shown);
    EXPECT_FALSE(host.lobby.screen.shown);
    ExpectInSync();
}

TEST_F(MatchStartTest, WehrmachtOnTheHostEndsTheStemInOne) {
    PairOptions options;
    options.hostIsRKKA = false;
    StartPair(options);
    EXPECT_FALSE(pair->Host().game.IsRKKA_OnPC);
    EXPECT_TRUE(pair->Client().game.IsRKKA_OnPC);
    // The stem is year, month, day, hour, minute and second, then 0 if the host plays the Red Army
    // and 1 if not, so 1 follows 20230405090307 here.
    EXPECT_EQ(pair->Host().game.Data->GetParam(GameParams::DBHost), "202304050903071");
}

TEST_F(MatchStartTest, OpeningButtonsAndShades) {
    StartPair();
    const ScreenMain& rkka = Rkka().screenMain;
    const ScreenMain& germany = Germany().screenMain;
    EXPECT_TRUE(rkka.btnPass.shown);
    EXPECT_FALSE(rkka.fog.shown);
    EXPECT_FALSE(germany.btnPass.shown);
    EXPECT_TRUE(germany.fog.shown);
    EXPECT_EQ(rkka.txtSecondName.text, "Противник:\nКлиент");
}

TEST_F(MatchStartTest, DamagedClientFileIsKeptAsideAndTheNewMatchStarts) {
    StartPair({}, [](const std::filesystem::path& dir) {
        // The temporary stream closes at the end of the statement, so all 19 bytes are in the file
        // when the callback returns.
        std::ofstream(dir / "client" / "second.db") << "not a game database";
    });
    Device& client = pair->Client();
    ASSERT_TRUE(client.game.Data);
    EXPECT_TRUE(client.folder.Exists("second.db.broken"));
    EXPECT_EQ(client.folder.ReadAll("second.db.broken").size(), 19u);
    ExpectInSync();
}

// A second program started on the same data folder and date while the match plays: the live
// file is not renamed, replaced or written, and the second program is told the match is open
// elsewhere and leaves the connection. Each open holds its own claim, so two in one process
// stand for two programs.
TEST_F(MatchStartTest, AMatchOpenInAnotherProgramIsLeftAlone) {
    StartPair();
    pair->Host().game.Data->SetParam(GameParams::Turn, "4");
    const std::string file = pair->Host().folder.FullPath("202304050903070.db");
    const std::string before = Hash(pair->Host());

    PairOptions options;
    options.dataDir = pair->Options().dataDir;
    DevicePair second(options);
    second.Start();
    Device& other = second.Host();
    EXPECT_FALSE(other.game.Data);
    EXPECT_NE(other.lobby.txtMessage.text.find("уже открыта в другой программе"), std::string::npos)
        << other.lobby.txtMessage.text;
    EXPECT_TRUE(other.exchange.RefusedSavedMatch());
    EXPECT_FALSE(other.net.IsRunning());
    EXPECT_FALSE(other.folder.Exists("202304050903070.db.broken"));
    EXPECT_FALSE(second.Client().folder.Exists("second.db.broken"));

    EXPECT_EQ(pair->Host().game.Data->GetParam(GameParams::Turn), "4");
    EXPECT_EQ(Hash(pair->Host()), before);
    pair->Host().game.Data->SetParam(GameParams::Turn, "5");  // the first match plays on
    EXPECT_EQ(pair->Host().game.Data->Path(), file);
}

// Only a file that is no sound game database is set aside; one that is locked at the moment,
// or cannot be read now, is not.
TEST(DataErrorTest, OnlyAFileAtFaultIsBroken) {
    struct Case {
        int code;
        bool content;
    };
    for (const Case c :
         {Case{SQLITE_NOTADB, true}, Case{SQLITE_CORRUPT, true}, Case{SQLITE_BUSY, false},
          Case{SQLITE_LOCKED, false}, Case{SQLITE_FULL, false}, Case{SQLITE_IOERR, false},
          Case{SQLITE_IOERR_SHORT_READ, false}, Case{0, false}}) {
        EXPECT_EQ(DataError::TellsOfContent(c.code), c.content) << c.code;
    }
}

TEST(DbStemTest, BuildsTheStemFromTheDate) {
    EXPECT_EQ(Game::DbStem("05.04.2023 09:03:07", true), "202304050903070");
    EXPECT_EQ(Game::DbStem("05.04.2023 09:03:07", false), "202304050903071");
    EXPECT_EQ(Game::DbStem("31.12.2026 23:59:59", true), "202612312359590");
    EXPECT_EQ(Game::DbStem("29.02.2024 12:00:00", true), "202402291200000");
    EXPECT_EQ(Game::DbStem("01.01.2000 00:00:00", true), "200001010000000");
    EXPECT_EQ(Game::DbStem("31.12.2099 23:59:59", false), "209912312359591");
    for (const char* bad : {"", "05.04.2023", "32.01.2023 00:00:00", "05.13.2023 00:00:00",
                            "05.04.2023 24:00:00", "05.04.2023 09:03:07x", "garbage"}) {
        EXPECT_FALSE(Game::DbStem(bad, true)) << bad;
    }
}

// A date that is no day of the calendar, or whose year would not give a stem of the same
// fifteen digits that the saved-game list reads, names no match file; the reason says why.
struct BadDate {
    const char* text;
    const char* problem;
};

TEST(DbStemTest, RefusesImpossibleDatesWithTheReason) {
    for (const BadDate& c : std::initializer_list<BadDate>{
             {"31.02.2023 10:00:00", "такого дня нет в календаре"},
             {"29.02.2023 10:00:00", "такого дня нет в календаре"},
             {"29.02.2100 10:00:00", "год должен быть от 2000 до 2099"},
             {"31.04.2023 10:00:00", "такого дня нет в календаре"},
             {"00.04.2023 10:00:00", "такого дня нет в календаре"},
             {"01.01.0001 00:00:00", "год должен быть от 2000 до 2099"},
             {"31.12.1999 23:59:59", "год должен быть от 2000 до 2099"},
             {"01.01.2100 00:00:00", "год должен быть от 2000 до 2099"},
             {"01.00.2023 00:00:00", "месяца с таким номером нет"},
             {"05.04.2023 09:60:00", "такого времени суток нет"},
             {"5 апреля 2023", "дата должна иметь вид дд.ММ.гггг чч:мм:сс"},
         }) {
        EXPECT_FALSE(Game::DbStem(c.text, true)) << c.text;
        std::string problem;
        EXPECT_FALSE(MatchDate::Read(c.text, &problem)) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

// Neither device starts a match on such a date; the lobby says why.
TEST_F(MatchStartTest, AnImpossibleDateStartsNoMatchAndTheLobbySaysWhy) {
    PairOptions options;
    options.date = "31.02.2023 10:00:00";
    StartPair(options);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_FALSE(d->game.Data);
        EXPECT_TRUE(d->lobby.screen.shown);
        EXPECT_EQ(d->lobby.txtMessage.text,
                  "Партия не начата: неверная дата «31.02.2023 10:00:00»: такого дня нет в "
                  "календаре.");
        EXPECT_TRUE(d->folder.List("*.db").empty());
    }
}

}  // namespace
}  // namespace talver::testing
