// A device without room to store the match: an order is stored where it is given before it is
// sent, an order the other device cannot store is undone where it was given, and the match then
// pauses on both devices at the last order both files hold, each player told why in the lobby.
// A repair or a new match file that cannot be written says so and leaves nothing behind. The
// full disk is SQLite's file system refusing writes under one device's folder (FullDisk).
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "core/tests/ExchangeFixture.h"
#include "core/tests/FullDisk.h"
#include "core/testsupport/TempDir.h"

namespace talver::testing {
namespace {

namespace fs = std::filesystem;

const std::string NO_ROOM_HERE = "Нет места для сохранения партии на этом устройстве.";
const std::string NO_ROOM_THERE = "На устройстве второго игрока нет места для сохранения партии.";

class StorageFullTest : public ExchangeTest {
  protected:
    void SetUp() override { test::FullDisk::Install(); }
    void StartLogged(const std::function<void(const fs::path&)>& prepare = {}) {
        StartPair({}, prepare);
        for (Device* d : {&pair->Host(), &pair->Client()}) {
            d->log.Subscribe(this, [this](LogLevel, std::string_view, const std::string& line) {
                lines.push_back(line);
            });
        }
    }
    void TearDown() override {
        if (pair) {
            for (Device* d : {&pair->Host(), &pair->Client()}) d->log.Unsubscribe(this);
        }
        full.reset();
        ExchangeTest::TearDown();
    }
    void Fill(Device& d) { full = std::make_unique<test::FullDisk>(d.game.DBPath); }
    bool Logged(const std::string& start) const {
        for (const std::string& line : lines) {
            if (line.rfind(start, 0) == 0) return true;
        }
        return false;
    }
    static std::string Notice(Device& d) { return d.lobby.txtError.text; }
    static bool StartsWith(const std::string& text, const std::string& start) {
        return text.rfind(start, 0) == 0;
    }
    // Both devices paused with their notices, on equal files.
    void ExpectPaused(Device& without, Device& other) {
        EXPECT_TRUE(without.game.IsPaused());
        EXPECT_TRUE(other.game.IsPaused());
        EXPECT_TRUE(StartsWith(Notice(other), NO_ROOM_THERE)) << Notice(other);
        EXPECT_FALSE(other.screenMain.screen.shown);
        EXPECT_FALSE(without.screenMain.screen.shown);
    }

    std::unique_ptr<test::FullDisk> full;
    std::vector<std::string> lines;
};

// Where the order is given and where there is no room.
struct FullCase {
    const char* name;
    bool issuerFull;  // the device whose player passes has no room (else the other)
};

class OrderWithoutRoomTest : public StorageFullTest,
                             public ::testing::WithParamInterface<FullCase> {};

TEST_P(OrderWithoutRoomTest, IsUndoneOnBothAndTheMatchPausesWhereBothFilesAgree) {
    StartLogged();
    Device& host = pair->Host();  // the Red Army, whose turn it is
    Device& client = pair->Client();
    ASSERT_TRUE(pair->Settle());
    const std::string before = Hash(host);
    ASSERT_EQ(before, Hash(client));
    Device& without = GetParam().issuerFull ? host : client;
    Device& other = GetParam().issuerFull ? client : host;
    Fill(without);

    ASSERT_TRUE(PlayerInput::Press(host, "btnPass"));
    ASSERT_TRUE(pair->Settle());

    for (Device* d : {&host, &client}) {
        EXPECT_EQ(d->game.ActiveSide, Side::RKKA);
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(Hash(*d), before);
    }
    EXPECT_TRUE(StartsWith(Notice(without), NO_ROOM_HERE)) << Notice(without);
    ExpectPaused(without, other);
    EXPECT_EQ(host.exchange.Unconfirmed(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Devices, OrderWithoutRoomTest,
                         ::testing::Values(FullCase{"IssuingHost", true},
                                           FullCase{"ReceivingClient", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An order given here is held undoable only until the other device's digest confirms it.
TEST_F(StorageFullTest, AnOrderIsConfirmedByTheOthersDigest) {
    StartLogged();
    Device& host = pair->Host();
    ASSERT_TRUE(pair->Settle());
    host.exchange.Issue(ChangeStepOrder{});
    EXPECT_EQ(host.exchange.Unconfirmed(), 1u);
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(host.exchange.Unconfirmed(), 0u);
    ExpectInSync();
}

// A client without room cannot take the host's file: the repair is not reported as done, the
// host does not try again, and both pause.
TEST_F(StorageFullTest, RepairWithoutRoomIsNotReportedAsDone) {
    StartLogged();
    Device& host = pair->Host();
    Device& client = pair->Client();
    ASSERT_TRUE(pair->Settle());
    ASSERT_TRUE(PlayerInput::Press(host, "btnPass"));
    ASSERT_TRUE(pair->Settle());
    Fill(client);
    // A digest of the client that differs at a point the host has passed: a split.
    host.exchange.OnMessage(CLIENT_CLIENT_ID,
                            Written(Exchange::MatchDigestServerRpc, [](net::MessageWriter& w) {
                                w.WriteInt(0);
                                w.WriteInt(1);
                                w.WriteInt(1);
                                w.WriteString(std::string("another match"));
                            }));
    ASSERT_TRUE(pair->Settle());

    EXPECT_FALSE(Logged("Партия восстановлена по файлу хоста"));
    EXPECT_EQ(host.exchange.Repairs(), 1u);
    EXPECT_TRUE(client.game.IsPaused());
    EXPECT_TRUE(host.game.IsPaused());
    EXPECT_FALSE(Notice(client).empty());
    EXPECT_FALSE(fs::exists(client.game.DBPath + "second.db.part"));
}

// A client that cannot create its match file leaves none behind and tells the host, which
// stops too instead of waiting for it.
TEST_F(StorageFullTest, NewMatchWithoutRoomFailsOnBothAndLeavesNoFile) {
    StartLogged([this](const fs::path& dir) {
        full = std::make_unique<test::FullDisk>((dir / "client").string() + "/");
    });
    Device& host = pair->Host();
    Device& client = pair->Client();
    pair->Settle();
    EXPECT_EQ(client.game.Data, nullptr);
    EXPECT_EQ(Notice(client), "Партия не начата: на этом устройстве нет места для файла партии.");
    EXPECT_TRUE(host.game.IsPaused());
    EXPECT_TRUE(StartsWith(Notice(host), NO_ROOM_THERE)) << Notice(host);
    for (const char* name : {"second.db", "second.db.broken", "second.db-journal"}) {
        EXPECT_FALSE(fs::exists(client.game.DBPath + name)) << name;
    }
}

// A real device with little room: the client's folder is a small file system of its own
// (needs root to mount; skipped otherwise). A saved match that does not fit is refused at once
// on both devices and leaves no partial file.
class SmallFolderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        pair.reset();
        if (mounted_) umount2(mounted_->c_str(), MNT_DETACH);
    }
    bool Mount(const std::string& folder, const char* size) {
        fs::create_directories(folder);
        const std::string options = std::string("size=") + size;
        if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            return false;
        }
        mounted_ = folder;
        return true;
    }

    test::TempDir dir;
    std::unique_ptr<DevicePair> pair;

  private:
    std::optional<std::string> mounted_;
};

TEST_F(SmallFolderTest, SavedMatchThatDoesNotFitIsRefusedOnBothAndLeavesNoPart) {
    std::string saved;
    {
        PairOptions first;
        first.dataDir = dir.Path() + "first";
        DevicePair play(first);
        play.Start();
        ASSERT_TRUE(PlayerInput::Press(play.Host(), "btnPass"));
        ASSERT_TRUE(play.Settle());
        saved = play.Host().game.FullDBName;
    }
    PairOptions options;
    options.dataDir = dir.Path() + "second";
    options.continueFile = saved;
    pair = std::make_unique<DevicePair>(options);
    const std::string clientFolder = options.dataDir + "/client";
    if (!Mount(clientFolder, "32k")) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    pair->Start();
    pair->Settle();

    Device& host = pair->Host();
    Device& client = pair->Client();
    EXPECT_EQ(client.game.Data, nullptr);
    EXPECT_EQ(client.lobby.txtError.text,
              "Сохранённая партия не получена: на этом устройстве нет места для её сохранения.");
    EXPECT_TRUE(host.game.IsPaused());
    EXPECT_EQ(host.lobby.txtError.text.rfind(NO_ROOM_THERE, 0), 0u) << host.lobby.txtError.text;
    for (const char* name : {"second.db", "second.db.part", "second.db.broken"}) {
        EXPECT_FALSE(fs::exists(clientFolder + "/" + name)) << name;
    }
}

}  // namespace
}  // namespace talver::testing
