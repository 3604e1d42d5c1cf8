// The search for a relay match through the lobby, on scripted services sharing one store and
// driven on virtual time: the host's new allocation and its record, the client's find, the
// strangers' records it ignores, the heartbeat and the failures it rides out.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/Log.h"
#include "core/session/NetConnection.h"
#include "core/session/RelayRecovery.h"
#include "core/session/ResumeLobby.h"
#include "core/session/ScriptedServices.h"

namespace talver {
namespace {

using namespace std::chrono_literals;
using Op = ScriptedServices::Op;

const std::vector<uint8_t> kKey(32, 0x31);
const std::vector<uint8_t> kStrangerKey(32, 0x32);

// One device's recovery on its own services.
struct Side {
    Side(FrameLoop& frames, Log& log, std::shared_ptr<ScriptedServices::Store> store)
        : frames(frames),
          services(frames, std::move(store)),
          recovery(
              services, frames, log,
              [this](std::span<uint8_t> out) { std::fill(out.begin(), out.end(), ++nonce); },
              [this](const ServiceError& e) {
                  if (e.code == ServiceError::UNAUTHORIZED) ++signIns;
                  return e.code == ServiceError::UNAUTHORIZED;
              }) {
        recovery.OnRebind = [this](const RelayServerData& d) { rebinds.push_back(d); };
        services.SignInAnonymously(nullptr);
    }
    void Start(bool isHost, const std::string& code) {
        recovery.Start(isHost, kKey, code, [this] {
            return std::chrono::milliseconds(static_cast<long long>(frames.NowMs() - heardAtMs));
        });
    }
    // The other device was last heard `ago` before now.
    void Heard(std::chrono::milliseconds ago = {}) {
        heardAtMs = frames.NowMs() - static_cast<double>(ago.count());
    }

    FrameLoop& frames;
    ScriptedServices services;
    RelayRecovery recovery;
    std::vector<RelayServerData> rebinds;
    double heardAtMs = 0;
    uint8_t nonce = 0;
    int signIns = 0;
};

class RelayRecoveryTest : public ::testing::Test {
  protected:
    void Run(double ms) {
        for (double t = 0; t < ms; t += 10) frames.Tick(0.01f);
    }
    // The records of the store named as the match's.
    std::vector<LobbyRecord> Records() const {
        std::vector<LobbyRecord> found;
        for (const auto& l : store->lobbies)
            if (l.name == ResumeLobby::Name(kKey)) found.push_back(l);
        return found;
    }
    // A record of the match's name made by someone else, holding `sealed`.
    void StrangerRecord(ScriptedServices& stranger, const std::string& sealed) {
        stranger.CreateLobby(
            {ResumeLobby::Name(kKey),
             1,
             {{ResumeLobby::KEY_SEALED_CODE, {sealed, LobbyVisibility::Public, LobbyIndex::None}}}},
            nullptr);
    }
    // The join code of the allocation `data` binds with.
    std::string CodeOf(const RelayServerData& data) const {
        const std::string id(data.allocationIdBytes.begin(), data.allocationIdBytes.end());
        for (const auto& [code, allocation] : store->joinCodes)
            if (allocation == id) return code;
        return "";
    }

    FrameLoop frames;
    Log log;
    std::shared_ptr<ScriptedServices::Store> store = std::make_shared<ScriptedServices::Store>();
    Side host{frames, log, store};
    Side client{frames, log, store};
};

TEST_F(RelayRecoveryTest, ALostAllocationIsReplacedAndOnlyTheMatchsClientFindsIt) {
    ScriptedServices stranger(frames, store);
    stranger.SignInAnonymously(nullptr);
    Run(100);
    // Records of the same name that do not open under the match's key.
    ResumeLobby::Nonce nonce{};
    StrangerRecord(stranger, *ResumeLobby::Seal(kStrangerKey, "CODE-stranger", nonce));
    StrangerRecord(stranger, "not a sealed code");
    host.Start(true, "CODE-old");
    client.Start(false, "CODE-old");
    host.Heard(6s);
    client.Heard(6s);
    Run(5000);
    // A dropped link alone moves nothing: the allocation in use still stands.
    EXPECT_TRUE(host.rebinds.empty());
    EXPECT_TRUE(client.rebinds.empty());
    EXPECT_EQ(host.services.Count(Op::CreateAllocation), 0u);
    EXPECT_GE(client.services.Count(Op::QueryLobbies), 2u);
    EXPECT_EQ(Records().size(), 2u);

    host.recovery.AllocationLost();
    client.recovery.AllocationLost();
    Run(3000);
    ASSERT_EQ(host.rebinds.size(), 1u);
    const std::string code = CodeOf(host.rebinds[0]);
    EXPECT_EQ(host.recovery.JoinCode(), code);
    ASSERT_TRUE(host.recovery.RecordId());
    // The record takes no player: the lobby list never offers it.
    const auto record =
        std::find_if(store->lobbies.begin(), store->lobbies.end(),
                     [&](const auto& l) { return l.id == *host.recovery.RecordId(); });
    ASSERT_NE(record, store->lobbies.end());
    EXPECT_EQ(record->availableSlots, 0);
    EXPECT_EQ(record->data.at(ResumeLobby::KEY_SEALED_CODE).visibility, LobbyVisibility::Public);
    EXPECT_EQ(record->data.at(ResumeLobby::KEY_SEALED_CODE).value.find(code), std::string::npos);

    ASSERT_EQ(client.rebinds.size(), 1u);
    EXPECT_EQ(client.rebinds[0].hostConnectionData, host.rebinds[0].connectionData);
    EXPECT_EQ(client.recovery.JoinCode(), code);
    EXPECT_EQ(stranger.Count(Op::JoinAllocation), 0u);
    const auto joined = client.services.Calls();
    EXPECT_EQ(std::count_if(joined.begin(), joined.end(),
                            [](const auto& c) { return c.op == Op::JoinAllocation; }),
              1);

    // The client is heard again: the host's record goes, the strangers' stay.
    host.Heard();
    client.Heard();
    Run(2000);
    EXPECT_FALSE(host.recovery.RecordId());
    EXPECT_EQ(Records().size(), 2u);
    Run(5000);
    EXPECT_EQ(host.rebinds.size(), 1u);
    EXPECT_EQ(client.rebinds.size(), 1u);
}

TEST_F(RelayRecoveryTest, TheHostKeepsItsRecordAliveAndMakesItAgainWhenTheServicesLostIt) {
    host.Start(true, "CODE-old");
    host.Heard(6s);
    host.recovery.AllocationLost();
    Run(2000);
    ASSERT_TRUE(host.recovery.RecordId());
    const std::string first = *host.recovery.RecordId();
    Run(RelayRecovery::HEARTBEAT_MS * 2 + 1000);
    EXPECT_GE(store->heartbeats[first], 2);
    // The services restarted without their store.
    std::erase_if(store->lobbies, [&](const auto& l) { return l.id == first; });
    Run(RelayRecovery::HEARTBEAT_MS + RelayRecovery::RETRY_MS + 2000);
    ASSERT_TRUE(host.recovery.RecordId());
    EXPECT_NE(*host.recovery.RecordId(), first);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(ResumeLobby::Open(kKey, Records()[0].data.at(ResumeLobby::KEY_SEALED_CODE).value),
              host.recovery.JoinCode());
}

TEST_F(RelayRecoveryTest, FailedCallsAreTriedAgainAndAnUnknownTokenSignsInFirst) {
    const ServiceError unknownToken{ServiceError::UNAUTHORIZED, "the token is not valid"};
    const struct {
        const char* name;
        Op op;
        ServiceError error;
        int signIns;
    } cases[] = {
        {"allocation, unknown token", Op::CreateAllocation, unknownToken, 1},
        {"join code, services down", Op::GetJoinCode, {0, "connection refused"}, 0},
        {"record, unknown token", Op::CreateLobby, unknownToken, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<ScriptedServices::Store>();
        Side h(frames, log, fresh);
        Side k(frames, log, fresh);
        Run(100);
        h.Start(true, "CODE-old");
        k.Start(false, "CODE-old");
        h.Heard(6s);
        k.Heard(6s);
        h.services.FailNext(c.op, c.error, 2);
        h.recovery.AllocationLost();
        // Two failed tries, then the chain and the client's next look.
        Run(RelayRecovery::RETRY_MS * 3 + RelayRecovery::TICK_MS + RelayRecovery::RETRY_MS + 2000);
        EXPECT_EQ(h.signIns, 2 * c.signIns);
        EXPECT_EQ(h.rebinds.size(), 1u);
        EXPECT_EQ(k.rebinds.size(), 1u);
        h.recovery.Stop();
        k.recovery.Stop();
    }
}

TEST_F(RelayRecoveryTest, StoppingDeletesTheRecordAndLateRepliesChangeNothing) {
    host.Start(true, "CODE-old");
    host.Heard(6s);
    host.recovery.AllocationLost();
    Run(2000);
    ASSERT_EQ(Records().size(), 1u);
    host.recovery.Stop();
    Run(500);
    EXPECT_TRUE(Records().empty());
    // A chain cut short by Stop: its late replies neither rebind nor publish.
    host.Start(true, "CODE-old");
    host.recovery.AllocationLost();
    frames.Tick(0.01f);
    host.recovery.Stop();
    const size_t rebinds = host.rebinds.size();
    Run(2000);
    EXPECT_EQ(host.rebinds.size(), rebinds);
    EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace talver
