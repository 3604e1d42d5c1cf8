// The JSON forms of the services: a well-formed lobby and allocation are read whole, and an
// answer with a missing or mistyped field, bad base64 or an out-of-range port is refused whole.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "client/services/LobbyJson.h"

namespace talver::testing {
namespace {

// Text that is not valid JSON, or whose top level is not an object, comes back as an empty object
// instead of an error, so a typo in a literal below can look like a refused answer.
QJsonObject Parse(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(LobbyJsonTest, LobbyIsReadWithItsDataAndTime) {
    const auto lobby = lobbyjson::LobbyFromJson(Parse(
        R"({"id":"a","name":"123 Анна","maxPlayers":2,"availableSlots":1,
            "created":"2023-04-05T10:00:00.250Z","hostId":"h",
            "data":{"Player":{"value":"РККА","visibility":"public"},
                    "RelayCode":{"value":"X","visibility":"member"}}})"));
    // ASSERT ends the test here on a refusal, since the lines below dereference the result.
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->name, "123 Анна");
    EXPECT_EQ(lobby->availableSlots, 1);
    // 10:00:00 UTC on that day is 1680688800 s, and the fraction .250 gives the last three digits;
    // reading the time as local or dropping the fraction would change the number.
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::milliseconds>(lobby->created.time_since_epoch())
            .count(),
        1680688800250LL);
    EXPECT_EQ(lobby->data.at("Player").value, "РККА");
    EXPECT_EQ(lobby->data.at("RelayCode").visibility, LobbyVisibility::Member);
}

TEST(LobbyJsonTest, MalformedAnswersAreRefusedWhole) {
    // In order: no id, maxPlayers as a string, a fractional slot count, a time that does not
    // parse, and a data entry that is a bare string instead of an object.
    const char* lobbies[] = {
        R"({"name":"n","maxPlayers":2,"availableSlots":1,"created":"2023-04-05T10:00:00.000Z"})",
        R"({"id":"a","name":"n","maxPlayers":"2","availableSlots":1,"created":"2023-04-05T10:00:00.000Z"})",
        R"({"id":"a","name":"n","maxPlayers":2,"availableSlots":1.5,"created":"2023-04-05T10:00:00.000Z"})",
        R"({"id":"a","name":"n","maxPlayers":2,"availableSlots":1,"created":"yesterday"})",
        R"({"id":"a","name":"n","maxPlayers":2,"availableSlots":1,"created":"2023-04-05T10:00:00.000Z","data":{"k":"v"}})",
    };
    for (const char* text : lobbies) EXPECT_FALSE(lobbyjson::LobbyFromJson(Parse(text))) << text;
    // One entry that is not an object refuses the list, rather than being skipped.
    EXPECT_FALSE(lobbyjson::LobbiesFromJson(Parse(R"({"results":[1]})")));
    // In order: a port above 65535, an id that is not base64, and no connectionData.
    const char* allocations[] = {
        R"({"allocationId":"a","serverEndpoints":[{"connectionType":"dtls","host":"h","port":70000}],"allocationIdBytes":"AA==","key":"AA==","connectionData":"AA=="})",
        R"({"allocationId":"a","serverEndpoints":[],"allocationIdBytes":"%%","key":"AA==","connectionData":"AA=="})",
        R"({"allocationId":"a","serverEndpoints":[],"allocationIdBytes":"AA==","key":"AA=="})",
    };
    for (const char* text : allocations)
        EXPECT_FALSE(lobbyjson::AllocationFromJson(Parse(text))) << text;
    // Close to the first refused allocation, but with a port that fits 16 bits; AAE= decodes to
    // the bytes 0 and 1.
    const auto ok = lobbyjson::AllocationFromJson(Parse(
        R"({"allocationId":"a","serverEndpoints":[{"connectionType":"dtls","host":"h","port":8444}],"allocationIdBytes":"AAE=","key":"AA==","connectionData":"AA=="})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->endpoints.at(0).port, 8444);
    EXPECT_EQ(ok->allocationIdBytes, (std::vector<uint8_t>{0, 1}));
}

TEST(LobbyJsonTest, TheListQueryHasTheServicesForm) {
    LobbyQuery query;
    query.filters = {{LobbyField::AvailableSlots, LobbyCompare::Greater, "0"}};
    query.order = {{LobbyField::Created, true}};
    const auto json = lobbyjson::QueryToJson(query);
    ASSERT_TRUE(json);
    // The text can be compared exactly because QJsonObject keeps its keys sorted, hence asc before
    // field. The count of 5 appears without the test setting it.
    EXPECT_EQ(QJsonDocument(*json).toJson(QJsonDocument::Compact).toStdString(),
              R"({"count":5,"filters":[{"field":"availableSlots","op":"GT","value":"0"}],)"
              R"("order":[{"asc":true,"field":"created"}]})");
    // The same query converted just above, so this filter alone causes the refusal; it is not
    // silently left out.
    query.filters.push_back({LobbyField::S1, LobbyCompare::Equal, "x"});
    EXPECT_FALSE(lobbyjson::QueryToJson(query));
}

}  // namespace
}  // namespace talver::testing
