// Continuing a saved match: the host's file travels to the client in two messages, both devices
// resume the stored phase on equal files, and a broken transfer leaves the client's file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "core/data/DbHash.h"
#include "core/db/DbConnection.h"
#include "core/db/DbFileLock.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/testsupport/TempDir.h"
#include "net/codec/MessageReader.h"
#include "net/codec/MessageWriter.h"

namespace talver::testing {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The host names its file after this stem plus ".db". The first fourteen digits read as a date and
// time, 2023-04-05 09:03:07, and the last one is the host's side, 0 for the Red Army. The second
// transfer message carries the same stem.
constexpr const char* STEM = "202304050903070";

// Each test plays or prepares a match in one pair of devices and continues its file in a second
// pair. SavedAfter produces the file and fills `stored`, MakePair("second", saved) resumes it,
// RecordTransfer fills `parts`, and ExpectSameMatch compares the two devices once both have a
// match.
class SavedMatchTest : public ::testing::Test {
  protected:
    // `name` is a subfolder of the temporary folder, holding "host/" and "client/". Different
    // names keep the first and the continued match apart, and files can be laid in the second
    // pair's folders before it exists. Without `continueFile` the pair starts a new match.
    std::unique_ptr<DevicePair> MakePair(const std::string& name,
                                         std::optional<std::string> continueFile = {}) {
        PairOptions options;
        options.dataDir = dir.Path() + name;
        options.continueFile = std::move(continueFile);
        return std::make_unique<DevicePair>(options);
    }
    // Plays a first match with `play`, closes it and returns its saved file.
    std::string SavedAfter(const std::function<void(DevicePair&)>& play) {
        auto first = MakePair("first");
        first->Start();
        play(*first);
        // An EXPECT, because a function that returns a value cannot use ASSERT. For the same
        // reason a failed ASSERT inside `play` only leaves `play`, and the code here still runs
        // on.
        EXPECT_TRUE(first->Settle());
        Game& g = first->Host().game;
        // The order must follow the fields of Stored. The values are taken after Settle and before
        // reset(), which destroys the game they are read from. Destroying the pair before
        // returning also lets callers open or change the file themselves.
        stored = {g.Phase, g.ActiveSide, g.Turn, g.ScoreRKKA, g.ScoreGermany};
        first.reset();
        return dir.Path() + "first/host/" + STEM + ".db";
    }
    // Keeps the two transfer messages the client receives: their identifiers and byte counts.
    void RecordTransfer(DevicePair& pair) {
        // The original handler is copied and called at the end of the new one, so call this before
        // Start() to miss no message. The handler keeps `this`, which holds because the fixture
        // outlives the pair, a local of the test body.
        auto inner = pair.Client().net.OnMessage;
        pair.Client().net.OnMessage = [this, inner](uint64_t sender, std::span<const uint8_t> m) {
            net::MessageReader in(m);
            if (in.Id() == Exchange::SendDB_0_ClientRpc) {
                parts.push_back(in.ReadByteArray().value_or(std::vector<uint8_t>{}).size());
            } else if (in.Id() == Exchange::SendDB_1_ClientRpc) {
                // The second message holds the name before the bytes, so the name must be read
                // first even though it is only compared. An array that cannot be read is recorded
                // as 0 bytes.
                EXPECT_EQ(in.ReadString(), STEM);
                parts.push_back(in.ReadByteArray().value_or(std::vector<uint8_t>{}).size());
            }
            // Everything is passed on, the transfer messages included. The reader above works on
            // its own view, so the real handler still reads `m` from its beginning.
            inner(sender, m);
        };
    }
    // Dereferences the open match, so the device must have one. Tests that may end without a match
    // check `game.Data` first.
    static std::string Hash(Device& d) { return DbHash::Of(d.game.Data->Con()); }
    // Compares both what is stored, through the hash of the databases, and what is in memory,
    // through the hex of each of the host's tokens. A failure prints the token's id.
    static void ExpectSameMatch(DevicePair& pair) {
        EXPECT_EQ(Hash(pair.Host()), Hash(pair.Client()));
        for (auto& [id, token] : pair.Host().game.Tokens) {
            EXPECT_EQ(pair.Host().game.HexOf(*token),
                      pair.Client().game.HexOf(*pair.Client().game.Tokens.at(id)))
                << id;
        }
    }

    // What the host showed when the first match was closed. The resumed devices are compared with
    // these values, not with constants, so one test body serves every phase.
    struct Stored {
        Phases phase;
        Side activeSide;
        int turn, scoreRKKA, scoreGermany;
    } stored{};
    // Sizes in order of arrival: one transfer gives two entries, and an empty vector means that
    // neither message came.
    std::vector<size_t> parts;
    TempDir dir;
};

// How the first match was left, and what the continued one shows of it.
struct ResumeCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores, and
    // must differ from the other cases.
    const char* name;
    // Runs on the first pair, before its file is saved. `check` runs on the second pair, after the
    // comparisons common to all phases, and looks at what is special to the phase.
    std::function<void(DevicePair&)> play;
    std::function<void(DevicePair&)> check;
};

void RedArmyMovesAndPasses(DevicePair& p) {
    Device& rkka = p.BySide(Side::RKKA);
    ASSERT_TRUE(PlayerInput::TapToken(rkka, 101));
    // The tap on the token must have worked out a route to hex 31. Checking it here separates a
    // failed selection from a failed move.
    ASSERT_GT(rkka.game.Hexes[31]->RouteLength, 0);
    ASSERT_TRUE(PlayerInput::TapHex(rkka, 31));
    // The move has to finish on both devices before the pass. SavedAfter settles the pass itself,
    // which leaves the match with the Wehrmacht to move.
    ASSERT_TRUE(p.Settle());
    ASSERT_TRUE(PlayerInput::Press(rkka, "btnPass"));
}

// Infantry 112 on 193 attacks 212 on 192, next to the Wehrmacht's artillery 223 on 191.
void AttackDeclared(DevicePair& p) {
    Device& rkka = p.BySide(Side::RKKA);
    // The tap goes to the enemy token on the attacker's own device and raises a question.
    // Accepting it declares the attack, and the match is left while the defender is preparing.
    ASSERT_TRUE(PlayerInput::TapToken(rkka, 212));
    ASSERT_TRUE(PlayerInput::Answer(rkka, true));
    p.Advance(1100);
}

void BothPassed(DevicePair& p) {
    ASSERT_TRUE(PlayerInput::Press(p.BySide(Side::RKKA), "btnPass"));
    // The Wehrmacht's pass button is pressed on the other device, so the Red Army's pass must have
    // arrived there first. The second pass leads to the replacement phase.
    ASSERT_TRUE(p.Settle());
    ASSERT_TRUE(PlayerInput::Press(p.BySide(Side::Germany), "btnPass"));
}

class ResumeTest : public SavedMatchTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, BothDevicesResumeTheStoredPhaseOnEqualFiles) {
    const std::string saved = SavedAfter(GetParam().play);
    auto pair = MakePair("second", saved);
    pair->Start();
    ASSERT_TRUE(pair->Settle());
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        // An ASSERT, since the hash and the phase checks below dereference the match.
        ASSERT_TRUE(d->game.Data) << "no match on the " << (d == &pair->Host() ? "host" : "client");
        EXPECT_TRUE(d->screenMain.screen.shown);
        EXPECT_EQ(d->game.Phase, stored.phase);
        EXPECT_EQ(d->game.ActiveSide, stored.activeSide);
        EXPECT_EQ(d->game.Turn, stored.turn);
        EXPECT_EQ(d->game.ScoreRKKA, stored.scoreRKKA);
        EXPECT_EQ(d->game.ScoreGermany, stored.scoreGermany);
    }
    // The client keeps its match under the fixed name "second.db" whatever the stem of the host's
    // file. The pair's folder being called "second" too is a coincidence: the pair "match" further
    // down uses the same file name.
    EXPECT_EQ(pair->Client().game.FullDBName, pair->Client().folder.Path() + "second.db");
    ExpectSameMatch(*pair);
    GetParam().check(*pair);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ResumeTest,
    ::testing::Values(ResumeCase{"WehrmachtMoving", RedArmyMovesAndPasses,
                                 [](DevicePair& p) {
                                     for (Device* d : {&p.Host(), &p.Client()}) {
                                         // The position is checked twice, in the stored data and
                                         // on the board, because resuming has to rebuild the
                                         // second from the first.
                                         EXPECT_EQ(d->game.Data->GetTokenPosition(101), 31);
                                         EXPECT_EQ(d->game.Hexes[31]->Token, 101);
                                     }
                                     // The side to move must be able to go on: it has its pass
                                     // button and a non-empty set of tokens under attack on its
                                     // own device.
                                     EXPECT_TRUE(p.BySide(Side::Germany).screenMain.btnPass.shown);
                                     EXPECT_FALSE(
                                         p.BySide(Side::Germany).game.UnderAttackTokens.empty());
                                 }},
                      ResumeCase{"DefenderPreparing", AttackDeclared,
                                 [](DevicePair& p) {
                                     for (Device* d : {&p.Host(), &p.Client()}) {
                                         Game& g = d->game;
                                         EXPECT_EQ(g.Aggressor, Side::RKKA);
                                         EXPECT_EQ(g.Defender, Side::Germany);
                                         EXPECT_EQ(g.UnderAttack, 212);
                                         EXPECT_EQ(g.HexUnderAttack, 192);
                                         // Three hexes stand for three ways of drawing the board:
                                         // the attacked hex 192, its neighbour 191 with artillery
                                         // 223, and hex 300, which has no part in this attack.
                                         EXPECT_EQ(g.Hexes[192]->shownState, HexTypes::Attacked);
                                         EXPECT_EQ(g.Hexes[191]->shownState, HexTypes::Off);
                                         EXPECT_EQ(g.Hexes[300]->shownState, HexTypes::Dark);
                                         EXPECT_TRUE(g.Tokens.at(223)->IsVisibleCheck());
                                         EXPECT_TRUE(g.Tokens.at(223)->IsCheck);
                                     }
                                     // The two devices differ here: the defender gets the ready
                                     // button, while the attacker's support is covered by fog.
                                     EXPECT_TRUE(p.BySide(Side::Germany).screenMain.btnReady.shown);
                                     EXPECT_TRUE(p.BySide(Side::RKKA).screenMain.fogSupport.shown);
                                 }},
                      ResumeCase{
                          "Replacement", BothPassed,
                          [](DevicePair& p) {
                              for (Device* d : {&p.Host(), &p.Client()}) {
                                  EXPECT_EQ(d->game.Aggressor, Side::None);
                                  EXPECT_EQ(d->game.Defender, Side::Germany);
                                  EXPECT_TRUE(d->screenMain.btnRegen.shown);
                              }
                              // Replacement is enabled per device for its own side's hexes: 33 is
                              // open to the Red Army and closed to the Wehrmacht, 94 is open to
                              // the Wehrmacht.
                              EXPECT_TRUE(p.BySide(Side::RKKA).game.Hexes[33]->IsRegenEnable);
                              EXPECT_FALSE(p.BySide(Side::Germany).game.Hexes[33]->IsRegenEnable);
                              EXPECT_TRUE(p.BySide(Side::Germany).game.Hexes[94]->IsRegenEnable);
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// The saved file as the first match left it, or compacted to small pages.
class TransferSizeTest : public SavedMatchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TransferSizeTest, FirstMessageCarriesAtMostSixtyThousandBytes) {
    const std::string saved = SavedAfter(RedArmyMovesAndPasses);
    if (GetParam()) {
        DbConnection con(saved, DbOpenMode::ReadWrite);
        // SQLite applies a new page size to an existing database only when VACUUM rebuilds it, so
        // the order matters. The connection closes at the end of the block, before the size is
        // measured and the pair reads the file.
        con.Execute("PRAGMA page_size = 1024");
        con.Execute("VACUUM");
    }
    const size_t size = fs::file_size(saved);
    auto pair = MakePair("second", saved);
    // An older, larger file of an earlier match waits on the client.
    WriteBytes(pair->Client().folder.FullPath("second.db"), std::string(300000, 'x'));
    RecordTransfer(*pair);
    pair->Start();
    ASSERT_TRUE(pair->Settle());

    // Two messages are expected whatever the size. With the 60000 of the test's name, a file of
    // 100000 bytes gives {60000, 40000}, and one of 40000 gives {40000, 0}.
    const size_t first = std::min<size_t>(size, Exchange::DB_FIRST_PART);
    EXPECT_EQ(parts, (std::vector<size_t>{first, size - first}));
    if (GetParam()) {
        // Keeps the two parameters meaningful: the compacted file must fit into the first message
        // and the file as saved must need both, or one of the paths would go untested.
        EXPECT_LE(size, Exchange::DB_FIRST_PART);
    } else {
        EXPECT_GT(size, Exchange::DB_FIRST_PART);
    }
    const std::string hostFile = pair->Host().folder.FullPath(std::string(STEM) + ".db");
    const std::string clientFile = pair->Client().folder.FullPath("second.db");
    EXPECT_EQ(fs::file_size(clientFile), fs::file_size(hostFile));
    // EXPECT_TRUE on a comparison, not EXPECT_EQ, keeps a failure from printing two whole binary
    // files.
    EXPECT_TRUE(ReadBytes(clientFile) == ReadBytes(hostFile)) << "the client holds a copy";
    ExpectSameMatch(*pair);
}

INSTANTIATE_TEST_SUITE_P(Files, TransferSizeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Small" : "AsSaved"; });

// A transfer that does not bring a game file: the client's own file stays as it was.
struct BrokenCase {
    const char* name;
    // Builds the bytes of the first message from a good file. The second message is empty in these
    // tests, so this is also the whole file the client puts together.
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& good)> first;
};

class BrokenTransferTest : public SavedMatchTest,
                           public ::testing::WithParamInterface<BrokenCase> {};

// Builds a message as the host sends it: the first part has only bytes, the second has the name
// before them. Finish is called on an rvalue, so the writer is used up.
std::vector<uint8_t> Transfer(uint32_t id, const std::vector<uint8_t>& bytes, bool named) {
    net::MessageWriter out(id);
    if (named) out.WriteString(std::string(STEM));
    out.WriteByteArray(bytes);
    return std::move(out).Finish();
}

TEST_P(BrokenTransferTest, IsRefusedAndTheOldFileStays) {
    auto pair = MakePair("match");
    pair->Start();
    Device& client = pair->Client();
    const std::string second = client.folder.FullPath("second.db");
    const std::string before = ReadBytes(second);
    const std::string hash = Hash(client);
    const auto good = client.folder.ReadAll("second.db");
    std::vector<std::string> errors;
    // The handler writes into the local `errors`, which is destroyed before `pair`. Unsubscribing
    // below comes before the first ASSERT that could leave the test, so nothing logged during the
    // pair's destruction reaches a dead vector.
    client.log.Subscribe(this,
                         [&errors](LogLevel level, std::string_view, const std::string& line) {
                             if (level == LogLevel::Error) errors.push_back(line);
                         });

    // Handed straight to the exchange as coming from the host, with no network between, so the
    // client's reaction is complete when the second call returns.
    client.exchange.OnMessage(
        HOST_CLIENT_ID, Transfer(Exchange::SendDB_0_ClientRpc, GetParam().first(good), false));
    client.exchange.OnMessage(HOST_CLIENT_ID, Transfer(Exchange::SendDB_1_ClientRpc, {}, true));
    client.log.Unsubscribe(this);

    // One refusal for the whole transfer, not one per message. It is an ASSERT because errors[0]
    // is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("полученный файл партии отклонён"), std::string::npos) << errors[0];
    EXPECT_TRUE(ReadBytes(second) == before) << "second.db was changed";
    // The received bytes must not stay behind in the temporary ".part" file after a refusal.
    EXPECT_FALSE(client.folder.Exists("second.db.part"));
    // The client was in a match already, so it keeps the open database, the path and the main
    // screen. The next test covers a client with no match to return to.
    EXPECT_EQ(Hash(client), hash);
    EXPECT_EQ(client.game.FullDBName, second);
    EXPECT_TRUE(client.screenMain.screen.shown);
}

TEST_P(BrokenTransferTest, TellsAPlayerWaitingInTheLobby) {
    auto pair = MakePair("match");
    pair->Start();
    Device& client = pair->Client();
    const auto good = client.folder.ReadAll("second.db");
    client.game.Restart(true);  // back in the lobby, waiting for the host's file
    client.exchange.OnMessage(
        HOST_CLIENT_ID, Transfer(Exchange::SendDB_0_ClientRpc, GetParam().first(good), false));
    client.exchange.OnMessage(HOST_CLIENT_ID, Transfer(Exchange::SendDB_1_ClientRpc, {}, true));
    EXPECT_TRUE(client.lobby.screen.shown);
    EXPECT_EQ(client.lobby.txtMessage.text, "Сохранённая партия не получена: файл повреждён.");
    // No match to go on with: the client leaves, so the host does not wait for it.
    EXPECT_TRUE(client.exchange.RefusedSavedMatch());
    EXPECT_FALSE(client.net.IsRunning());
}

// A saved match the host itself would refuse is not sent: the host ends the connection and
// neither device starts a match.
TEST_F(SavedMatchTest, AHostRefusesToSendABrokenSavedMatch) {
    const std::string saved = dir.File(std::string(STEM) + ".db");
    {
        auto first = MakePair("first");
        first->Start();
        // Closes the first match before its file is copied, so that the copy is a complete
        // database.
        first.reset();
        fs::copy_file(dir.Path() + "first/host/" + STEM + ".db", saved);
        DbConnection con(saved, DbOpenMode::ReadWrite);
        // The file stays a valid SQLite database with an intact match. Only its schema has
        // something extra, so the refusal must come from looking at the schema, and the message
        // must name the trigger.
        con.Execute("CREATE TRIGGER hang AFTER UPDATE ON Tokens BEGIN SELECT 1; END");
    }
    auto pair = MakePair("second", saved);
    RecordTransfer(*pair);
    pair->Start();
    pair->Settle();
    // The recorder adds an entry even for an empty array, so no entries means that neither message
    // was sent to the client.
    EXPECT_TRUE(parts.empty()) << "the file was sent";
    const auto& refused = pair->Host().exchange.RefusedSavedMatch();
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("триггер «hang»"), std::string::npos) << *refused;
    EXPECT_NE(pair->Host().lobby.txtMessage.text.find("Не удалось открыть партию"),
              std::string::npos);
    EXPECT_FALSE(pair->Host().net.IsRunning());
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_FALSE(d->game.Data);
        EXPECT_FALSE(d->screenMain.screen.shown);
    }
}

// A client killed in an earlier match leaves its log beside "second.db". The file the host sends
// replaces the old one whole: the old log is not applied to it, even where the host's file has
// another page layout (VACUUMed), so both devices start on equal files and need no repair.
TEST_F(SavedMatchTest, ALogLeftByAKilledClientIsNotAppliedToTheReceivedFile) {
    const std::string saved = SavedAfter(RedArmyMovesAndPasses);
    {
        DbConnection con(saved, DbOpenMode::ReadWrite);
        // Filling and dropping a table and then VACUUM change how the pages are laid out. The
        // UPDATE writes each value back unchanged, so the match itself is the same and token 101
        // is still on hex 31.
        con.Execute("CREATE TABLE pad(x)");
        con.Execute("INSERT INTO pad VALUES (zeroblob(20000))");
        con.Execute("DROP TABLE pad");
        con.Execute("UPDATE Tokens SET info = info WHERE id % 2 = 0");
        con.Execute("VACUUM");
    }
    // The client's file of the first match, written in its log and copied as a kill leaves it.
    const std::string clientDir = dir.Path() + "second/client/";
    fs::create_directories(clientDir);
    {
        const std::string old = dir.Path() + "first/client/second.db";
        DbConnection con(old, DbOpenMode::ReadWrite);
        // Set before WAL is turned on: SQLite then keeps the log's index in memory and makes no
        // "-shm" file, so the database and its "-wal" are all there is to copy.
        con.ReadText("PRAGMA locking_mode = EXCLUSIVE");
        ASSERT_EQ(con.ReadText("PRAGMA journal_mode = WAL"), "wal");
        // Without automatic checkpoints the changes below stay in the log and are not moved into
        // the main file.
        con.Execute("PRAGMA wal_autocheckpoint = 0");
        for (int round = 0; round < 4; ++round) {
            // The old log clears positions, rewrites texts and gives away all hexes. If any of it
            // were applied to the received file, token 101 would lose its place and the hashes
            // would differ. Each round adds its own key, 'Old0' to 'Old3'.
            con.Execute("UPDATE Tokens SET info = 'старая партия', position = NULL");
            con.Execute("UPDATE Hexes SET owner = 'RKKA'");
            con.Execute("INSERT INTO Game (key, value) VALUES ('Old' || ?1, zeroblob(3000))",
                        {std::to_string(round)});
        }
        // Copied while the connection is still open. Closing the last connection would move the
        // log into the database and delete it, and there would be nothing left of the killed
        // client.
        fs::copy_file(old, clientDir + "second.db");
        fs::copy_file(old + "-wal", clientDir + "second.db-wal");
    }
    auto pair = MakePair("second", saved);
    pair->Start();
    ASSERT_TRUE(pair->Settle());
    Device& client = pair->Client();
    ASSERT_TRUE(client.game.Data) << client.lobby.txtMessage.text;
    EXPECT_EQ(client.game.Data->Con().ReadText("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(client.game.Data->GetTokenPosition(101), 31);
    ExpectSameMatch(*pair);
    // Zero repairs on both sides show that the files were equal from the transfer itself, not made
    // equal afterwards.
    EXPECT_EQ(pair->Host().exchange.Repairs(), 0);
    EXPECT_EQ(client.exchange.Repairs(), 0);
    EXPECT_FALSE(fs::exists(clientDir + "second.db.part"));
}

// The client's "second.db" open in another program: the received file does not replace it; the
// client is told so and leaves, and the other program's file is left as it was.
TEST_F(SavedMatchTest, AClientFileOpenInAnotherProgramIsNotReplaced) {
    const std::string saved = SavedAfter(RedArmyMovesAndPasses);
    const std::string clientDir = dir.Path() + "second/client/";
    fs::create_directories(clientDir);
    WriteBytes(clientDir + "second.db", "the other program's match");
    // Declared before the pair and so released after it: the lock is held for the client's whole
    // life. The file's content need not be a database, only recognisable in the comparison below.
    const DbFileLock other(clientDir + "second.db");
    auto pair = MakePair("second", saved);
    pair->Start();
    pair->Settle();
    Device& client = pair->Client();
    EXPECT_FALSE(client.game.Data);
    EXPECT_NE(client.lobby.txtMessage.text.find("уже открыта в другой программе"),
              std::string::npos)
        << client.lobby.txtMessage.text;
    EXPECT_TRUE(client.exchange.RefusedSavedMatch());
    EXPECT_FALSE(client.net.IsRunning());
    EXPECT_EQ(ReadBytes(clientDir + "second.db"), "the other program's match");
    EXPECT_FALSE(fs::exists(clientDir + "second.db.part"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenTransferTest,
    ::testing::Values(
        BrokenCase{"Garbage",
                   [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(5000, 0x5A); }},
        BrokenCase{"Truncated",
                   [](const std::vector<uint8_t>& good) {
                       // Starts with a valid SQLite header but lacks the later pages, so looking
                       // at the beginning alone would not reveal it. The good file must have at
                       // least 8192 bytes.
                       return std::vector<uint8_t>(good.begin(), good.begin() + 8192);
                   }},
        BrokenCase{"Empty", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{}; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talver::testing
