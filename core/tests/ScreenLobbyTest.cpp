// The lobby screen on a device with scripted services and a temporary data folder: the lobby
// list's entries and captions, the version check, the saved-game list read from the folder and
// deleting from it, the error line's clearing, the waiting panel and its cancel button, the
// direct panel on the Space key, and the screen's panels after opening.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/data/Data.h"
#include "core/data/OrderLog.h"
#include "core/device/Device.h"
#include "core/device/HeadlessPlatform.h"
#include "core/platform/InMemoryNetwork.h"
#include "core/platform/Version.h"
#include "core/session/RelayPlaceFile.h"
#include "core/session/ScriptedServices.h"

namespace talver::testing {
namespace {

namespace fs = std::filesystem;
using Op = ScriptedServices::Op;
using Time = std::chrono::system_clock::time_point;

// A local time as a time point.
Time Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so April 2023 is stored as 123 and 3.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime decide whether summer time applies on that date. The result
    // depends on the machine's time zone, as do the captions it is compared with.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

LobbyRecord Lobby(const std::string& id, const std::string& player, const std::string& version,
                  const std::string& isContinue = "0", Time created = Local(2023, 4, 5, 10, 0, 0)) {
    // A lobby as another player would offer it. `player` is the side its creator plays, so the one
    // who joins gets the other; `isContinue` set to "1" marks a saved match. There are two places,
    // one of them free.
    LobbyRecord r;
    r.id = id;
    r.name = "123 Анна";
    r.maxPlayers = 2;
    r.availableSlots = 1;
    r.created = created;
    r.data["Player"] = {player};
    r.data["Version"] = {version};
    r.data["IsContinue"] = {isContinue};
    return r;
}

class ScreenLobbyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at once apart, and the counter keeps the
        // tests within one process apart. A folder left by an earlier process with the same id is
        // removed first.
        dir_ = fs::temp_directory_path() / ("talver-screenlobby-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(counter_++));
        fs::remove_all(dir_);
        link =
            std::make_unique<InMemoryLink>([this] { return parts->realFrames.NowMs(); }, log, log);
        parts = std::make_unique<HeadlessPlatform>(dir_.string());
        services = std::make_unique<ScriptedServices>(parts->realFrames);
        DevicePlatform platform = parts->For(link->Client(), log, 1);
        // The scripted services replace the platform's own before the device is built from it. The
        // device gets a plain pointer, and `services` stays the owner.
        platform.services = services.get();
        device = std::make_unique<Device>(platform);
        device->game.StartUp();
        device->game.StartLobby("Анна");
        // Gives the opening sequence its first ticks, so each test begins with the lobby screen
        // already open.
        Run(100);
    }
    void TearDown() override {
        // The device goes first because it uses the services through a plain pointer, and the
        // services go before `parts`, whose clock they were built on.
        device.reset();
        services.reset();
        parts.reset();
        link.reset();
        fs::remove_all(dir_);
    }
    // Runs `ms` of real time, the game clock at `gameSpeed`.
    void Run(double ms) {
        // Steps of 10 ms of real time, so Run(100) is about ten ticks. The small tolerance
        // prevents an extra tick when the sum of steps ends a hair below the target. The link is
        // pumped after each tick to deliver what was sent.
        const double end = parts->realFrames.NowMs() + ms;
        while (parts->realFrames.NowMs() < end - 1e-6) {
            // Only the first value, game time, is scaled. At speed 0 the game stands still while
            // real time, and with it this loop, goes on.
            device->Tick(0.01f * gameSpeed, 0.01f);
            link->Pump();
        }
    }
    // The content is a single "x", not a database, so whatever the list shows for such a file
    // comes from its name. The folder must already exist.
    void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
    ScreenLobby& Screen() { return device->lobby; }

    Log log;
    std::unique_ptr<InMemoryLink> link;
    std::unique_ptr<HeadlessPlatform> parts;
    std::unique_ptr<ScriptedServices> services;
    std::unique_ptr<Device> device;
    float gameSpeed = 1;  // game time per real time
    fs::path dir_;
    static inline int counter_ = 0;
};

TEST_F(ScreenLobbyTest, OpeningShowsTheCreatePanelThenTheLobbyAndStartsTheSession) {
    EXPECT_TRUE(Screen().screen.shown);
    EXPECT_TRUE(Screen().panCreate.shown);
    EXPECT_TRUE(Screen().panLobby.shown) << "a fast open starts at once";
    EXPECT_FALSE(Screen().panWait.shown || Screen().panDirect.shown || Screen().panLoad.shown);
    EXPECT_EQ(Screen().txtVersion.text,
              std::string("Текущая версия программы: ") + ProgramVersion());
    EXPECT_EQ(services->Count(Op::QueryLobbies), 1u);

    // One second of real time, the game clock paused or sped up.
    for (const float speed : {0.0f, 20.0f}) {
        gameSpeed = speed;
        Screen().Open(false);
        EXPECT_FALSE(Screen().panLobby.shown);
        Run(990);
        EXPECT_FALSE(Screen().panLobby.shown) << speed;
        Run(20);
        EXPECT_TRUE(Screen().panLobby.shown) << "one second later, at game speed " << speed;
    }
    gameSpeed = 1;

    Screen().spaceHeld = true;
    Run(20);
    EXPECT_TRUE(Screen().panDirect.shown);
    EXPECT_FALSE(Screen().panLobby.shown);
    Screen().spaceHeld = false;
    // The count is taken after the direct panel opened. A session still running would ask for the
    // lobby list again during the next five seconds.
    const auto queries = services->Count(Op::QueryLobbies);
    Run(5000);
    EXPECT_EQ(services->Count(Op::QueryLobbies), queries) << "the session was reset";
    EXPECT_TRUE(Screen().panDirect.shown) << "until the next Open";
}

TEST_F(ScreenLobbyTest, LobbyEntriesTakeTheOtherSideAndTheShiftedTime) {
    const std::string v = ProgramVersion();
    // The third lobby names neither side and is marked as continued. It shows that an unknown side
    // is answered with the Red Army, and that a continued match has its own caption without a
    // date.
    Screen().PrintLobby({Lobby("a", "РККА", v), Lobby("b", "вермахт", v), Lobby("c", "x", v, "1")});
    const auto& e = Screen().joinButtons;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].image.sprite, LobbyButton::IMG_GERMANY);
    // The lobby was created at 10:00 and is shown six hours later, at 16:00. The entry's
    // `dataTime` holds the shifted time too.
    EXPECT_EQ(e[0].caption.text, "05.04.2023 16:00:00\t\t\t123 Анна\nверсия игрока: " + v +
                                     "\t\t\tприсоединиться и играть за вермахт");
    EXPECT_EQ(e[1].image.sprite, LobbyButton::IMG_RKKA);
    EXPECT_NE(e[1].caption.text.find("присоединиться и играть за РККА"), std::string::npos);
    EXPECT_EQ(e[2].caption.text, "Продолжить игру от 123 Анна\t\tверсия игрока: " + v +
                                     "\t\tприсоединиться и играть за РККА");
    EXPECT_EQ(e[0].dataTime, Local(2023, 4, 5, 16, 0, 0));
    // The five entries are permanent and only shown or hidden. The shorter second list checks that
    // entries filled by the first one are hidden again.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e[i].entry.shown, i < 3) << i;
    Screen().PrintLobby({Lobby("a", "РККА", v)});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e[i].entry.shown, i < 1) << i;
}

TEST_F(ScreenLobbyTest, JoiningAnotherVersionOpensTheDialogAndNoWaitingPanel) {
    // Any version text other than the program's own will do. The refusal happens before a request
    // is made, which the JoinLobby count of zero confirms.
    Screen().PrintLobby({Lobby("a", "РККА", "1.2")});
    ASSERT_TRUE(Screen().joinButtons[0].button.Press());
    EXPECT_TRUE(device->dialog.window.shown);
    EXPECT_EQ(device->dialog.outputText.text,
              std::string("Версия вашей программы <color=red><b>(") + ProgramVersion() +
                  ")</b></color> не совпадает с версией игрока <color=red><b>(1.2)</b></color>.");
    // The dialog only informs, so it has no second button.
    EXPECT_FALSE(device->dialog.btnNo.shown);
    EXPECT_FALSE(Screen().panWait.shown);
    EXPECT_EQ(services->Count(Op::JoinLobby), 0u);
}

TEST_F(ScreenLobbyTest, JoiningShowsTheWaitingPanelWithTheCancelButtonAfter15Seconds) {
    Screen().PrintLobby({Lobby("a", "РККА", ProgramVersion())});
    ASSERT_TRUE(Screen().joinButtons[0].button.Press());
    EXPECT_TRUE(Screen().panWait.shown);
    EXPECT_FALSE(Screen().btnCancelLobby.shown);
    EXPECT_EQ(services->Count(Op::JoinLobby), 1u);
    // Checked at 14.9 and 15.1 seconds after the press. Until then the player who joins has no way
    // to cancel, unlike the creator of a lobby, who gets the button at once.
    Run(14900);
    EXPECT_FALSE(Screen().btnCancelLobby.shown);
    Run(200);
    EXPECT_TRUE(Screen().btnCancelLobby.shown);
}

TEST_F(ScreenLobbyTest, SavedGamesAreReadFromTheirNamesAndOthersSkipped) {
    for (const char* tail : {"0", "1"}) {
        // The folder is emptied for each side digit, so exactly one valid name is present and
        // exactly one row may be shown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Touch(std::string("20230405090307") + tail + ".db");
        Touch("second.db");
        Touch("abcdefg.db");          // ten characters
        Touch("2023040509030.db");    // too short
        // As long as a valid name, fourteen digits, a side digit and ".db", so it passes a check
        // of length and must be refused for its date.
        Touch("2023x405090307x.db");  // eighteen characters, no date
        Screen().ShowLoadPanel();
        EXPECT_TRUE(Screen().panLoad.shown);
        EXPECT_FALSE(Screen().panCreate.shown);
        const auto& rows = Screen().loadButtons;
        EXPECT_TRUE(rows[0].holder.shown);
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FALSE(rows[i].holder.shown) << i;
        // The digits 20230405090307 are read as 5 April 2023, 09:03:07 local time, and the
        // fifteenth chooses the side in the caption: 0 the Red Army, 1 the Wehrmacht.
        EXPECT_EQ(rows[0].dataTime, Local(2023, 4, 5, 9, 3, 7));
        EXPECT_EQ(rows[0].caption.text,
                  std::string("05.04.2023 09:03:07\t\t") +
                      (*tail == '0' ? "играть за РККА" : "играть за вермахт"));
        EXPECT_EQ(rows[0].id, "0");
        EXPECT_EQ(rows[0].version, "0");
    }
}

TEST_F(ScreenLobbyTest, DeletingAsksAndYesRemovesTheFileAndHidesItsRow) {
    const std::string name = "202304050903070.db";
    Touch(name);
    // Shares the stem of the saved game and must go with it, although only the ".db" has a row in
    // the list.
    Touch("202304050903070.key");  // the key that lets the other device back in
    Screen().ShowLoadPanel();
    ASSERT_TRUE(Screen().loadButtons[0].holder.shown);
    ASSERT_TRUE(Screen().deleteButtons[0].Press());
    EXPECT_EQ(device->dialog.outputText.text,
              "Удалить сохранённую игру от <color=red><b>05.04.2023 09:03:07</b></color> ?");
    device->dialog.OnClickNo();
    // Two seconds are let pass after the answer, so that a deletion carried out late would be
    // noticed too. After No both the file and its row must still be there.
    Run(2000);
    EXPECT_TRUE(fs::exists(dir_ / name));
    EXPECT_TRUE(Screen().loadButtons[0].holder.shown);

    ASSERT_TRUE(Screen().deleteButtons[0].Press());
    device->dialog.OnClickYes();
    Run(2000);
    EXPECT_FALSE(fs::exists(dir_ / name));
    EXPECT_FALSE(fs::exists(dir_ / "202304050903070.key"));
    EXPECT_FALSE(Screen().loadButtons[0].holder.shown);
}

// A finished match of the host who played `side` (stem digit), ended after turn 5 or not.
struct FinishedCase {
    const char* stem;
    // Passed to OrderLog::EndEntry, and it decides the last words of the caption, "короткая
    // партия" or "полная партия".
    bool isShortGame;
    std::string caption;
};

TEST_F(ScreenLobbyTest, FinishedMatchesShowTheirResultAndAreWatchedNotContinued) {
    // At the start the Red Army holds hexes of honour 6, the Wehrmacht 16; glory 3 and 4.
    const FinishedCase cases[] = {
        {"202304050903070", true,
         "05.04.2023 09:03:07\tпротивник: Фридрих, вы за РККА\tРККА 9 : 16 вермахт, короткая "
         "партия"},
        {"202304050903071", false,
         "05.04.2023 09:03:07\tпротивник: Фридрих, вы за вермахт\tРККА 9 : 20 вермахт, полная "
         "партия"},
    };
    for (const FinishedCase& c : cases) {
        SCOPED_TRACE(c.stem);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        {
            // A real database this time, since the opponent's name and the result cannot come from
            // the file's name. The block closes it before the screen reads the folder.
            Data data(c.stem, c.stem, "Иван", false, DataContext{dir_.string() + "/", {}});
            data.SetParam(GameParams::ClientName, "Фридрих");
            data.SetParam(GameParams::ScoreRKKA, "3");
            // The expected results add honour and glory: the Red Army has 6 + 3 = 9 in both, the
            // Wehrmacht 16 in the short match, without its glory, and 16 + 4 = 20 in the full one.
            data.SetParam(GameParams::ScoreGermany, "4");
            OrderLog::Entry last;
            last.side = Side::RKKA;
            last.turn = 5;
            last.op = "ShowFinalDialog";
            OrderLog::Append(data.Con(), last);
            // The end entry is built from `last`, so its side and turn must be set before this,
            // and it has to follow that entry in the log.
            OrderLog::Append(data.Con(), OrderLog::EndEntry(last, c.isShortGame));
        }
        std::string watched;
        // The handler refers to `watched`, which lives for one round of the loop. It is therefore
        // taken away at the end of the round.
        Screen().onWatch = [&watched](const std::string& path) { watched = path; };
        Screen().ShowLoadPanel();
        const LobbyButton& row = Screen().loadButtons[0];
        ASSERT_TRUE(row.holder.shown);
        EXPECT_EQ(row.caption.text, c.caption);
        ASSERT_TRUE(Screen().loadButtons[0].button.Press());
        // The screen hands over the full path of the file, not just its name.
        EXPECT_EQ(watched, (dir_ / (std::string(c.stem) + ".db")).string());
        EXPECT_FALSE(Screen().panWait.shown);  // not continued
        ASSERT_TRUE(Screen().deleteButtons[0].Press());
        // The question speaks of a played match, where an unfinished one is called a saved game.
        EXPECT_EQ(device->dialog.outputText.text,
                  "Удалить сыгранную партию от <color=red><b>05.04.2023 09:03:07</b></color> ?");
        device->dialog.OnClickNo();
        Run(2000);
        Screen().onWatch = nullptr;
    }
}

TEST_F(ScreenLobbyTest, ContinuingASavedGameOpensAContinuedLobby) {
    // The final 1 makes the host the Wehrmacht again, which the lobby must announce as its
    // "Player".
    Touch("202304050903071.db");
    Screen().ShowLoadPanel();
    ASSERT_TRUE(Screen().loadButtons[0].button.Press());
    EXPECT_TRUE(Screen().panWait.shown);
    EXPECT_TRUE(Screen().btnCancelLobby.shown);
    EXPECT_EQ(Screen().txtGameDate.text,
              "Дата создания игры: <color=#2E80BF>05.04.2023 09:03:07</color>");
    // The lobby is created through the services, so it exists only after a few ticks. Its name is
    // the date of the saved game.
    Run(100);
    ASSERT_TRUE(device->netConnection.WorkLobby());
    EXPECT_EQ(device->netConnection.WorkLobby()->name, "05.04.2023 09:03:07");
    EXPECT_EQ(device->netConnection.WorkLobby()->data.at("Player").value, "вермахт");
}

TEST_F(ScreenLobbyTest, AClientsCopyOfARelayMatchIsListedWhileItsPlaceIsFresh) {
    struct Case {
        const char* what;
        // A place with the host's connection data was written by a client; without it, by the
        // host.
        bool clientPlace;  // the place names the host's side: this device was the client
        std::chrono::seconds age;
        bool listed;
    };
    const Case cases[] = {
        {"a client's fresh place", true, std::chrono::seconds(0), true},
        {"a client's place past the window", true, std::chrono::seconds(600), false},
        {"a host's place, its file gone", false, std::chrono::seconds(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Present in every case: the client's copy alone is not enough to be listed, it needs a
        // fresh place file beside it.
        Touch("second.db");
        RelayServerData place;
        place.address = "127.0.0.1";
        place.port = 7779;
        place.allocationIdBytes = {1};
        place.key = {2};
        place.connectionData = {3};
        // The one difference between a client's place and a host's. The other fields are the same
        // in all cases.
        if (c.clientPlace) place.hostConnectionData = {4};
        ASSERT_TRUE(RelayPlaceFile(device->folder, log).Save("202304050903070", place));
        // Must come after Save, which writes the file and so gives it the current time. The age is
        // what decides between the first two cases.
        fs::last_write_time(dir_ / "202304050903070.relay",
                            fs::file_time_type::clock::now() - c.age);
        Screen().ShowLoadPanel();
        const LobbyButton& row = Screen().loadButtons[0];
        ASSERT_EQ(row.holder.shown, c.listed);
        if (!c.listed) continue;
        // "second.db" has no date in its name, so the time comes from the stem of the ".relay"
        // file.
        EXPECT_EQ(row.dataTime, Local(2023, 4, 5, 9, 3, 7));
        // The host played the Red Army: the client plays the Wehrmacht.
        EXPECT_EQ(row.caption.text, "05.04.2023 09:03:07\t\tиграть за вермахт");
        EXPECT_FALSE(Screen().loadButtons[1].holder.shown);
    }
}

TEST_F(ScreenLobbyTest, AnEarlierClearingAlsoClearsALaterText) {
    Screen().PrintError("первая");
    EXPECT_EQ(Screen().txtError.text, "первая");
    // The first text's clearing is still pending when the second is shown at 5 s. The second is
    // there at 7.9 s and gone at 8.1 s, so the clearing started by the first text, about eight
    // seconds after it, removes whatever is shown then.
    Run(5000);
    Screen().PrintError("вторая");
    Run(2900);
    EXPECT_EQ(Screen().txtError.text, "вторая");
    Run(200);
    EXPECT_EQ(Screen().txtError.text, "") << "3 s after it was shown";
}

TEST_F(ScreenLobbyTest, CreatingShowsTheDateAndCancelDeletesTheLobby) {
    ASSERT_TRUE(Screen().btnCreateLobbyRKKA.Press());
    EXPECT_TRUE(Screen().panWait.shown);
    EXPECT_TRUE(Screen().btnCancelLobby.shown);
    Run(100);
    const auto& lobby = device->netConnection.WorkLobby();
    ASSERT_TRUE(lobby);
    // The same shift of six hours as in the lobby list, so both players read the same time for one
    // lobby.
    EXPECT_EQ(Screen().txtGameDate.text,
              "Дата создания игры: <color=#2E80BF>" +
                  NetConnection::DateText(lobby->created + std::chrono::hours(6)) + "</color>");
    ASSERT_TRUE(Screen().btnCancelLobby.Press());
    EXPECT_FALSE(Screen().panWait.shown);
    // The panel closes at once, while the request to delete the lobby takes a few ticks to reach
    // the services.
    Run(100);
    EXPECT_EQ(services->Count(Op::DeleteLobby), 1u);
}

TEST_F(ScreenLobbyTest, CancelWhileRunningAsClientOnlyShutsTheConnectionDown) {
    // Started directly, without joining through a lobby, so the device runs as a client.
    // Cancelling must then end the connection and leave the lobby, which belongs to the host,
    // alone.
    ASSERT_TRUE(link->Client().StartClient());
    Screen().CancelWait();
    Run(100);
    EXPECT_FALSE(link->Client().IsRunning());
    EXPECT_EQ(services->Count(Op::DeleteLobby), 0u);
}

TEST_F(ScreenLobbyTest, HiddenScreenGetsNoReportsAndItsButtonsAreDisconnected) {
    Screen().Hide();
    EXPECT_FALSE(Screen().btnCreateLobbyRKKA.Press());
    // The failure has to be arranged before the request. The request goes to the connection
    // directly because the hidden screen's button no longer does anything; a screen still
    // listening would show the error text.
    services->FailNext(Op::CreateLobby, {1, "сбой"});
    device->netConnection.CreateLobby(true);
    Run(100);
    EXPECT_EQ(Screen().txtError.text, "");
}

}  // namespace
}  // namespace talver::testing
