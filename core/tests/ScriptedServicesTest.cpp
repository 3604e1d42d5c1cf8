// The scripted lobby and relay services: replies come later from the frame loop, two devices
// find each other through one store, member-only entries and the host's rights hold, scripted
// failures carry their code and text, and a relay allocation is joined by its code.
#include <gtest/gtest.h>

#include "core/session/ScriptedServices.h"

namespace talver::testing {
namespace {

using Op = ScriptedServices::Op;

// One device's services on its own frame loop, signed in.
struct Player {
    // The sign-in reply is ignored, but one frame runs here so that it is delivered before the
    // test goes on. Players share lobbies only when given another player's store.
    explicit Player(std::shared_ptr<ScriptedServices::Store> store = nullptr)
        : services(frames, std::move(store)) {
        services.SignInAnonymously({});
        Frame();
    }
    void Frame() { frames.Tick(1.0f / 60.0f); }

    // Runs one call and the frames until its reply; returns the reply.
    template <typename T, typename Call>
    ServiceResult<T> Await(Call call) {
        // T has to be named by the caller because it cannot be deduced from the call. The wait is
        // bounded: 600 frames of 1/60 s are ten seconds of loop time.
        std::optional<ServiceResult<T>> result;
        call([&result](const ServiceResult<T>& r) { result = r; });
        EXPECT_FALSE(result) << "a reply inside the call";
        for (int i = 0; i < 600 && !result; ++i) Frame();
        EXPECT_TRUE(result) << "no reply";
        // EXPECT does not stop the helper, so a missing reply becomes an error with code -1 and
        // the caller never reads an empty optional.
        return result ? *result : ServiceResult<T>(ServiceError{-1, "no reply"});
    }
    ServiceResult<LobbyRecord> Create(const std::string& name) {
        // Two places in all, one of them taken by the creator: a new lobby reports one available
        // slot, and none once a client has joined.
        LobbyCreate create{name, 2, {}};
        create.data["Player"] = {"РККА", LobbyVisibility::Public, LobbyIndex::S1};
        // Member visibility keeps this entry out of the record for devices that have not joined;
        // the tests look for its key.
        create.data["RelayCode"] = {"", LobbyVisibility::Member, LobbyIndex::None};
        return Await<LobbyRecord>([&](auto reply) { services.CreateLobby(create, reply); });
    }
    // Names of the lobbies that still have room, oldest first. A failed query yields an empty
    // list.
    std::vector<std::string> Listed() {
        LobbyQuery query;
        query.filters = {{LobbyField::AvailableSlots, LobbyCompare::Greater, "0"}};
        query.order = {{LobbyField::Created, true}};
        const auto result = Await<std::vector<LobbyRecord>>(
            [&](auto reply) { services.QueryLobbies(query, reply); });
        std::vector<std::string> names;
        if (result.Ok()) {
            for (const LobbyRecord& l : result.Value()) names.push_back(l.name);
        }
        return names;
    }

    // Declared before the services, which are constructed with it; members are initialised in this
    // order and destroyed in reverse.
    FrameLoop frames;
    ScriptedServices services;
};

TEST(ScriptedServicesTest, RepliesArriveFromTheFrameLoopAfterTheScriptedDelay) {
    Player p;
    // The constructor has already run one frame of about 16.7 ms, so a reply 100 ms after this
    // call is due near 117 ms. The first loop stops on the sixth frame, at about 100 ms, still too
    // early; the second stops on the seventh, at about 117 ms.
    p.services.replyDelayMs = 100;
    bool answered = false;
    p.services.Initialize([&](const ServiceResult<ServiceDone>& r) { answered = r.Ok(); });
    EXPECT_FALSE(answered);
    EXPECT_EQ(p.services.Pending(), 1u);
    while (p.frames.NowMs() < 90) p.Frame();
    EXPECT_FALSE(answered);
    while (p.frames.NowMs() < 110) p.Frame();
    EXPECT_TRUE(answered);
    EXPECT_EQ(p.services.Pending(), 0u);
    EXPECT_FALSE(p.services.PlayerId().empty());
}

TEST(ScriptedServicesTest, AClientFindsJoinsAndThenSeesTheMembersEntries) {
    // Three devices on the host's store, each with its own frame loop: a reply reaches a player
    // only while that player's frames run.
    Player host, client(host.services.SharedStore()), third(host.services.SharedStore());
    EXPECT_NE(host.services.PlayerId(), client.services.PlayerId());
    const auto lobby = host.Create("123 Анна");
    ASSERT_TRUE(lobby.Ok());
    EXPECT_EQ(lobby.Value().availableSlots, 1);
    EXPECT_TRUE(lobby.Value().data.count("RelayCode"));
    EXPECT_EQ(client.Listed(), std::vector<std::string>{"123 Анна"});

    const std::string id = lobby.Value().id;
    const auto seen = client.Await<LobbyRecord>([&](auto r) { client.services.GetLobby(id, r); });
    ASSERT_TRUE(seen.Ok());
    EXPECT_FALSE(seen.Value().data.count("RelayCode")) << "member-only before joining";
    EXPECT_EQ(seen.Value().data.at("Player").value, "РККА");

    const auto joined =
        client.Await<LobbyRecord>([&](auto r) { client.services.JoinLobby(id, r); });
    ASSERT_TRUE(joined.Ok());
    EXPECT_EQ(joined.Value().availableSlots, 0);
    EXPECT_TRUE(joined.Value().data.count("RelayCode"));
    EXPECT_TRUE(client.Listed().empty()) << "a full lobby is not listed";

    // Both places are taken by now, so the third device is refused with 409, the code for a full
    // lobby.
    const auto late = third.Await<LobbyRecord>([&](auto r) { third.services.JoinLobby(id, r); });
    ASSERT_FALSE(late.Ok());
    EXPECT_EQ(late.Error().code, 409);
}

TEST(ScriptedServicesTest, OnlyTheHostUpdatesHeartbeatsAndDeletes) {
    Player host, client(host.services.SharedStore());
    const std::string id = host.Create("100 Хост").Value().id;
    const std::map<std::string, LobbyDataEntry> code{{"RelayCode", {"CODE1"}}};
    struct Case {
        const char* what;
        // The three calls reply with different result types; each is reduced to success and an
        // error code, 0 when it succeeded, so that one loop can check them all.
        std::function<void(ScriptedServices&, std::function<void(bool, int)>)> call;
    };
    const Case cases[] = {
        {"update",
         [&](ScriptedServices& s, auto done) {
             // The reply comes on a later frame, after this lambda has returned, so it holds its
             // own copy of done.
             s.UpdateLobbyData(
                 id, code, [done](const auto& r) { done(r.Ok(), r.Ok() ? 0 : r.Error().code); });
         }},
        {"heartbeat",
         [&](ScriptedServices& s, auto done) {
             s.SendHeartbeat(id,
                             [done](const auto& r) { done(r.Ok(), r.Ok() ? 0 : r.Error().code); });
         }},
        {"delete",
         [&](ScriptedServices& s, auto done) {
             s.DeleteLobby(id,
                           [done](const auto& r) { done(r.Ok(), r.Ok() ? 0 : r.Error().code); });
         }},
    };
    // The order matters. Deleting comes last because the other cases need the lobby, and the
    // client goes before the host in each case, so that its delete is refused while the lobby
    // still exists.
    for (const Case& c : cases) {
        for (Player* p : {&client, &host}) {
            std::optional<std::pair<bool, int>> outcome;
            c.call(p->services, [&](bool ok, int code) { outcome = {ok, code}; });
            p->Frame();
            ASSERT_TRUE(outcome) << c.what;
            const bool isHost = p == &host;
            EXPECT_EQ(outcome->first, isHost) << c.what;
            EXPECT_EQ(outcome->second, isHost ? 0 : 403) << c.what;
        }
    }
    // Two heartbeats were sent but only the host's counts; the refused one leaves the store as it
    // was.
    EXPECT_EQ(host.services.SharedStore()->heartbeats[id], 1);
    EXPECT_TRUE(host.Listed().empty());
}

TEST(ScriptedServicesTest, ScriptedFailuresCarryCodeAndTextAndLeaveTheStore) {
    Player p;
    // The last argument is how many calls fail: the first two creations get the 503 and the third
    // goes through.
    p.services.FailNext(Op::CreateLobby, {503, "Service unavailable"}, 2);
    for (int i = 0; i < 2; ++i) {
        const auto failed = p.Create("101 Анна");
        ASSERT_FALSE(failed.Ok());
        EXPECT_EQ(failed.Error().code, 503);
        EXPECT_EQ(failed.Error().text, "Service unavailable");
    }
    EXPECT_TRUE(p.Listed().empty());
    EXPECT_TRUE(p.Create("101 Анна").Ok());
    // Failed calls are counted as well, two refused and one accepted. The call record begins with
    // the sign-in made by Player's constructor.
    EXPECT_EQ(p.services.Count(Op::CreateLobby), 3u);
    EXPECT_EQ(p.services.Calls().front().op, Op::SignIn);
}

TEST(ScriptedServicesTest, QueryFiltersOrdersAndCounts) {
    Player p;
    for (int i = 0; i < 7; ++i) {
        p.Create(std::to_string(100 + i) + " Анна");
        p.Frame();
    }
    // Listed sets no count, and five of the seven lobbies come back: the default limit cuts the
    // list after ordering, so 105 and 106 are the ones left out.
    EXPECT_EQ(p.Listed(), (std::vector<std::string>{"100 Анна", "101 Анна", "102 Анна", "103 Анна",
                                                    "104 Анна"}));
    LobbyQuery newest;
    newest.count = 2;
    // False turns the order round to newest first, so a count of two leaves 106 and 105. The S1
    // filter matches because Create files the "Player" entry under that index.
    newest.order = {{LobbyField::Created, false}};
    newest.filters = {{LobbyField::S1, LobbyCompare::Equal, "РККА"}};
    const auto r = p.Await<std::vector<LobbyRecord>>(
        [&](auto reply) { p.services.QueryLobbies(newest, reply); });
    ASSERT_TRUE(r.Ok());
    ASSERT_EQ(r.Value().size(), 2u);
    EXPECT_EQ(r.Value()[0].name, "106 Анна");
    EXPECT_LT(r.Value()[1].created, r.Value()[0].created);
}

TEST(ScriptedServicesTest, TheClientJoinsTheHostsAllocationByItsCode) {
    Player host, client(host.services.SharedStore()), third(host.services.SharedStore());
    // The size of two includes the host: one client can join, and the third device gets 409 for
    // the same code.
    const auto alloc =
        host.Await<RelayAllocation>([&](auto r) { host.services.CreateAllocation(2, r); });
    ASSERT_TRUE(alloc.Ok());
    const auto code = host.Await<std::string>(
        [&](auto r) { host.services.GetJoinCode(alloc.Value().allocationId, r); });
    ASSERT_TRUE(code.Ok());
    const auto joined = client.Await<JoinedAllocation>(
        [&](auto r) { client.services.JoinAllocation(code.Value(), r); });
    ASSERT_TRUE(joined.Ok());
    // The client is handed the host's connection data along with its own allocation, which ties
    // the two ends together.
    EXPECT_EQ(joined.Value().hostConnectionData, alloc.Value().connectionData);
    EXPECT_EQ(joined.Value().endpoints.size(), alloc.Value().endpoints.size());
    const auto again = third.Await<JoinedAllocation>(
        [&](auto r) { third.services.JoinAllocation(code.Value(), r); });
    ASSERT_FALSE(again.Ok());
    EXPECT_EQ(again.Error().code, 409);
    // A code that no allocation has gives 404, distinct from the 409 for a full one.
    const auto unknown =
        third.Await<JoinedAllocation>([&](auto r) { third.services.JoinAllocation("NOPE", r); });
    ASSERT_FALSE(unknown.Ok());
    EXPECT_EQ(unknown.Error().code, 404);
}

}  // namespace
}  // namespace talver::testing
