// The in-memory store on a fake clock: expiry, lobby membership moves, host-only changes and
// one-time join codes.

#include <gtest/gtest.h>

#include "services/store/MemoryStore.h"

namespace talver::services {
namespace {

class MemoryStoreTest : public ::testing::Test {
  protected:
    // The store reads the time through now_ms_, so a test moves time by adding to it. store_ is
    // declared last, so the clock has its value before the store is built.
    MemoryStoreTest() : store_(Times(), [this] { return now_ms_; }) {}

    // The limits are small so that one addition to the clock passes an expiry and a handful of
    // tokens passes a bound.
    static StoreTimes Times() {
        StoreTimes times;
        times.lobby_ttl = std::chrono::milliseconds(1000);
        times.allocation_ttl = std::chrono::milliseconds(5000);
        times.tokens_per_owner = 3;
        times.max_tokens = 5;
        return times;
    }

    LobbyRecord Lobby(const std::string& id, const std::string& host, int max_players = 2) {
        LobbyRecord lobby;
        lobby.id = id;
        lobby.name = "name " + id;
        lobby.max_players = max_players;
        // A counter and not the clock gives the creation time, so lobbies made at the same fake
        // moment still have an order for ListLobbies to follow.
        lobby.created_ms = ++created_;
        lobby.host_id = host;
        lobby.players = {host};
        lobby.data["RelayCode"] = {"", true};
        return store_.CreateLobby(lobby);
    }

    AllocationRecord Allocation(const std::string& id) {
        AllocationRecord allocation;
        allocation.allocation_id = id;
        allocation.allocation_id_bytes = "bytes-" + id;
        allocation.creator_id = "host";
        allocation.host_key = "host-key";
        store_.CreateAllocation(allocation);
        return allocation;
    }

    std::int64_t now_ms_ = 1000;
    std::int64_t created_ = 0;
    MemoryStore store_;
};

TEST_F(MemoryStoreTest, TokensExpire) {
    store_.PutToken("t", "p", std::chrono::seconds(2), "a");
    EXPECT_EQ(store_.PlayerForToken("t"), "p");
    EXPECT_EQ(store_.PlayerForToken("other"), std::nullopt);
    // The token was put at 1000 for 2 s and the clock now stands at exactly 3000: the moment of
    // expiry itself already counts as expired.
    now_ms_ += 2000;
    EXPECT_EQ(store_.PlayerForToken("t"), std::nullopt);
}

TEST_F(MemoryStoreTest, ExpiredTokensAreDroppedWithoutBeingAskedFor) {
    for (int i = 0; i < 3; ++i) {
        store_.PutToken("t" + std::to_string(i), "p", std::chrono::seconds(2), std::to_string(i));
    }
    // The first three tokens run out at 3000. The late one is put at 2000 and runs out at 4000, so
    // four are counted at 2000 and one at 3000.
    now_ms_ += 1000;
    store_.PutToken("late", "p", std::chrono::seconds(2), "x");
    EXPECT_EQ(store_.CountTokens(), 4u);
    now_ms_ += 1000;
    EXPECT_EQ(store_.CountTokens(), 1u);
}

// Each row signs in `count` tokens t0, t1, ... from the owners given in turn, then says which
// are still valid: an owner keeps its newest three, the store its newest five in all.
TEST_F(MemoryStoreTest, TokensAreBoundedPerOwnerAndInAll) {
    struct Row {
        const char* name;
        std::vector<std::string> owners;
        int count;
        std::vector<int> valid;
    };
    // In the first row the bound of three per owner drops t0 and t1. In the second each owner
    // holds two, within both bounds. In the third a holds t0, t3 and t6, b holds t1 and t4, and c
    // holds t2 and t5: no owner is over three, but seven exceed the five allowed in all, so the
    // oldest two go.
    const std::vector<Row> rows = {
        {"one owner keeps its newest", {"a"}, 5, {2, 3, 4}},
        {"two owners each keep theirs", {"a", "b"}, 4, {0, 1, 2, 3}},
        {"the store keeps its newest", {"a", "b", "c"}, 7, {2, 3, 4, 5, 6}},
    };
    for (const auto& row : rows) {
        MemoryStore store(Times(), [this] { return now_ms_; });
        for (int i = 0; i < row.count; ++i) {
            // Each token gets a time of its own, which leaves no doubt about which is the newest.
            ++now_ms_;
            store.PutToken("t" + std::to_string(i), "p", std::chrono::seconds(60),
                           row.owners[static_cast<std::size_t>(i) % row.owners.size()]);
        }
        std::vector<int> valid;
        for (int i = 0; i < row.count; ++i) {
            if (store.PlayerForToken("t" + std::to_string(i))) {
                valid.push_back(i);
            }
        }
        EXPECT_EQ(valid, row.valid) << row.name;
        // The count shows that tokens pushed out are no longer held either, beyond being refused
        // when asked for.
        EXPECT_EQ(store.CountTokens(), row.valid.size()) << row.name;
    }
}

// Made at 1000, the lobby would end at 2000; the heartbeat at 1900 moves that to 2900. It is still
// there at 2800 and gone at 2900, so reading it at 2800 did not prolong its life.
TEST_F(MemoryStoreTest, LobbyLivesUntilOneTtlAfterItsLastHeartbeat) {
    Lobby("L", "host");
    now_ms_ += 900;
    EXPECT_EQ(store_.HeartbeatLobby("L", "host"), LobbyStatus::kOk);
    now_ms_ += 900;
    EXPECT_TRUE(store_.GetLobby("L").has_value());
    EXPECT_EQ(store_.CountLobbies(), 1u);
    now_ms_ += 100;
    EXPECT_FALSE(store_.GetLobby("L").has_value());
    EXPECT_EQ(store_.HeartbeatLobby("L", "host"), LobbyStatus::kNotFound);
    EXPECT_TRUE(store_.ListLobbies().empty());
    EXPECT_EQ(store_.CountLobbies(), 0u);
}

TEST_F(MemoryStoreTest, OnlyTheHostChangesHeartbeatsOrDeletes) {
    Lobby("L", "host");
    // The guest is made a member first, so the refusals below show that membership is not enough
    // and that only hosting gives the right.
    ASSERT_EQ(store_.JoinLobby("L", "guest").status, LobbyStatus::kOk);
    EXPECT_EQ(store_.UpdateLobby("L", "guest", {{"RelayCode", {"X", true}}}).status,
              LobbyStatus::kNotHost);
    EXPECT_EQ(store_.HeartbeatLobby("L", "guest"), LobbyStatus::kNotHost);
    EXPECT_EQ(store_.DeleteLobby("L", "guest"), LobbyStatus::kNotHost);
    auto updated = store_.UpdateLobby("L", "host", {{"Player", {"РККА", false}}});
    ASSERT_EQ(updated.status, LobbyStatus::kOk);
    // The lobby was created with one entry, RelayCode, and the update adds Player under another
    // key, which makes two.
    EXPECT_EQ(updated.lobby.data.size(), 2u);  // the others are kept
    EXPECT_EQ(store_.DeleteLobby("L", "host"), LobbyStatus::kOk);
    EXPECT_EQ(store_.DeleteLobby("L", "host"), LobbyStatus::kNotFound);
}

TEST_F(MemoryStoreTest, JoinStopsAtTheMaximum) {
    Lobby("L", "host");
    EXPECT_EQ(store_.JoinLobby("L", "guest").lobby.AvailableSlots(), 0);
    // The lobby is full by now, yet a member who joins again gets kOk: membership has to be looked
    // at before the free slots.
    EXPECT_EQ(store_.JoinLobby("L", "guest").status, LobbyStatus::kOk);  // again: no change
    EXPECT_EQ(store_.JoinLobby("L", "third").status, LobbyStatus::kFull);
    EXPECT_EQ(store_.JoinLobby("nowhere", "third").status, LobbyStatus::kNotFound);
    EXPECT_EQ(store_.GetLobby("L")->players, (std::vector<std::string>{"host", "guest"}));
}

// A player is in one lobby at a time. The guest moves from A to B by joining and from B to C by
// creating; B lives on because its host stayed, while A closes when its host creates D.
TEST_F(MemoryStoreTest, CreatingOrJoiningLeavesTheFormerLobby) {
    Lobby("A", "host");
    Lobby("B", "other");
    ASSERT_EQ(store_.JoinLobby("A", "guest").status, LobbyStatus::kOk);
    ASSERT_EQ(store_.JoinLobby("B", "guest").status, LobbyStatus::kOk);
    EXPECT_EQ(store_.GetLobby("A")->players, (std::vector<std::string>{"host"}));
    Lobby("C", "guest");
    EXPECT_EQ(store_.GetLobby("B")->players, (std::vector<std::string>{"other"}));
    Lobby("D", "host");  // a host leaving closes its lobby
    EXPECT_FALSE(store_.GetLobby("A").has_value());
    std::vector<std::string> ids;
    for (const auto& lobby : store_.ListLobbies()) {
        ids.push_back(lobby.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "C", "D"}));  // oldest first
}

// SetJoinCode returns the code in force, which need not be the one passed in. An unknown
// allocation gives nullopt, but a code that another allocation holds throws, since accepting it
// would make the code ambiguous. The first join uses the code up and writes the client into the
// record, so a later join finds nothing.
TEST_F(MemoryStoreTest, AJoinCodeAdmitsExactlyOneClient) {
    Allocation("a1");
    EXPECT_EQ(store_.SetJoinCode("a1", "CODE"), "CODE");
    EXPECT_EQ(store_.SetJoinCode("a1", "OTHER"), "CODE");  // the first code stays
    EXPECT_EQ(store_.SetJoinCode("nosuch", "X"), std::nullopt);
    Allocation("a2");
    EXPECT_THROW(store_.SetJoinCode("a2", "CODE"), StoreError);
    auto joined = store_.JoinAllocation("CODE", "guest", "ck", "cd");
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->client_id, "guest");
    EXPECT_EQ(joined->client_key, "ck");
    EXPECT_EQ(joined->host_key, "host-key");
    EXPECT_EQ(store_.JoinAllocation("CODE", "third", "k", "d"), std::nullopt);
    EXPECT_EQ(store_.FindAllocationByIdBytes("bytes-a1")->client_id, "guest");
}

TEST_F(MemoryStoreTest, AllocationsExpireUnlessTheRelayTouchesThem) {
    Allocation("a1");
    Allocation("a2");
    ASSERT_EQ(store_.SetJoinCode("a2", "CODE2"), "CODE2");
    // Both allocations were made at 1000 and would end at 6000. Only a1 is touched, at 5000, so at
    // 7000 it is still there while a2 is gone.
    now_ms_ += 4000;
    store_.TouchAllocation("a1");
    now_ms_ += 2000;
    EXPECT_TRUE(store_.GetAllocation("a1").has_value());
    EXPECT_FALSE(store_.GetAllocation("a2").has_value());
    // An expired allocation must be out of reach by its join code and its id bytes as well, not
    // only by its id.
    EXPECT_EQ(store_.JoinAllocation("CODE2", "guest", "k", "d"), std::nullopt);
    EXPECT_EQ(store_.FindAllocationByIdBytes("bytes-a2"), std::nullopt);
    EXPECT_EQ(store_.CountAllocations(), 1u);
    store_.DeleteAllocation("a1");
    EXPECT_EQ(store_.FindAllocationByIdBytes("bytes-a1"), std::nullopt);
    EXPECT_EQ(store_.CountAllocations(), 0u);
}

}  // namespace
}  // namespace talver::services
