// The JSON forms of lobbies and allocations.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/api/JsonWire.h"

namespace talver::services {
namespace {

using nlohmann::json;

// Checks LobbyJson by parsing its text back and comparing it with the record, in the public view
// and in the member view, and checks Base64 and IsoTimeMs against fixed results. A data entry
// flagged true must appear only in the member view.
TEST(JsonWireTest, LobbyTextParsesBackWithEveryCharacterKept) {
    LobbyRecord lobby;
    lobby.id = "abc";
    lobby.name = std::string("q\"b\\s/\x01\x1f\x7f ") + "РККА вермахт";
    lobby.max_players = 2;
    lobby.created_ms = 1766550698716;
    lobby.host_id = "h";
    lobby.players = {"h", "g"};
    lobby.data["Player"] = {"вермахт", false};
    lobby.data["Tab\tKey"] = {"line\nbreak", false};
    lobby.data["RelayCode"] = {"ABCD2345", true};
    for (bool member : {false, true}) {
        json parsed = json::parse(LobbyJson(lobby, member));
        EXPECT_EQ(parsed["name"], lobby.name);
        EXPECT_EQ(parsed["created"], "2025-12-24T04:31:38.716Z");
        // Two players fill max_players of 2, so no slot is left.
        EXPECT_EQ(parsed["availableSlots"], 0);
        EXPECT_EQ(parsed["players"], json::array({"h", "g"}));
        EXPECT_EQ(parsed["data"]["Player"], (json{{"value", "вермахт"}, {"visibility", "public"}}));
        EXPECT_EQ(parsed["data"]["Tab\tKey"]["value"], "line\nbreak");
        EXPECT_EQ(parsed["data"].contains("RelayCode"), member);
        if (member) {
            EXPECT_EQ(parsed["data"]["RelayCode"]["visibility"], "member");
        }
    }
}

TEST(JsonWireTest, Base64AndTime) {
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    // The explicit length keeps the leading NUL, which would otherwise end the string at once;
    // bytes 00 FF 10 split into the 6-bit values 0, 15, 60 and 16, hence AP8Q.
    EXPECT_EQ(Base64(std::string("\0\xff\x10", 3)), "AP8Q");
    EXPECT_EQ(IsoTimeMs(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoTimeMs(951782400999), "2000-02-29T00:00:00.999Z");
}

}  // namespace
}  // namespace talver::services
