#include <gtest/gtest.h>

#include "core/session/RelayPlaceFile.h"

namespace talver {
namespace {

RelayServerData Place() {
    RelayServerData p;
    p.address = "relay.example.org";
    p.port = 7779;
    p.allocationIdBytes = {1, 2, 3, 4};
    p.key = std::vector<uint8_t>(32, 0xab);
    p.connectionData = {9, 8, 7};
    p.hostConnectionData = {6, 5};
    return p;
}

bool Same(const RelayServerData& a, const RelayServerData& b) {
    return a.address == b.address && a.port == b.port &&
           a.allocationIdBytes == b.allocationIdBytes && a.key == b.key &&
           a.connectionData == b.connectionData && a.hostConnectionData == b.hostConnectionData;
}

TEST(RelayPlaceFile, APlaceComesBackAsItWasKept) {
    RelayServerData host = Place();
    host.hostConnectionData.clear();  // a host's own allocation has none
    for (const RelayServerData& p : {Place(), host}) {
        const auto back = RelayPlaceFile::Decode(RelayPlaceFile::Encode(p));
        ASSERT_TRUE(back);
        EXPECT_TRUE(Same(*back, p));
    }
}

TEST(RelayPlaceFile, ATextThatIsNotAKeptPlaceIsRefused) {
    const std::string good = RelayPlaceFile::Encode(Place());
    const std::string longHex(2 * (RelayPlaceFile::MOST_FIELD + 1), 'a');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"the last line without its end", good.substr(0, good.size() - 1)},
        {"a line more", good + "00\n"},
        {"a line less", good.substr(0, good.rfind('\n', good.size() - 2) + 1)},
        {"no address", "\n7779\n01\n02\n03\n\n"},
        {"a space in the address", "a b\n7779\n01\n02\n03\n\n"},
        {"port 0", "h\n0\n01\n02\n03\n\n"},
        {"port too large", "h\n65536\n01\n02\n03\n\n"},
        {"port not a number", "h\n77x9\n01\n02\n03\n\n"},
        {"odd hex", "h\n7779\n012\n02\n03\n\n"},
        {"upper-case hex", "h\n7779\nAB\n02\n03\n\n"},
        {"no allocation", "h\n7779\n\n02\n03\n\n"},
        {"no key", "h\n7779\n01\n\n03\n\n"},
        {"no connection data", "h\n7779\n01\n02\n\n\n"},
        {"a field too long", "h\n7779\n" + longHex + "\n02\n03\n\n"},
        {"a NUL in the address", std::string("h\0x\n7779\n01\n02\n03\n\n", 18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RelayPlaceFile::Decode(c.text));
    }
    EXPECT_TRUE(RelayPlaceFile::Decode("h\n7779\n01\n02\n03\n\n"));
}

}  // namespace
}  // namespace talver
