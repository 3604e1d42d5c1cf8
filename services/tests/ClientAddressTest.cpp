// Who the client is behind a proxy: trusted ranges, X-Forwarded-For from a trusted peer, and
// the PROXY protocol v2 header decoded with bounds checks.

#include <gtest/gtest.h>

#include <vector>

#include "services/http/ProxyHeader.h"
#include "services/http/TrustedProxies.h"

namespace talver::services {
namespace {

TEST(ClientAddressTest, TrustedRangesHoldTheirAddressesOnly) {
    const TrustedProxies trusted({"10.0.0.0/8", "192.0.2.7", "2001:db8::/32"});
    struct Row {
        const char* address;
        bool inside;
    };
    for (const Row& row :
         {Row{"10.1.2.3", true}, Row{"11.0.0.1", false}, Row{"192.0.2.7", true},
          Row{"192.0.2.8", false}, Row{"::ffff:10.9.9.9", true}, Row{"2001:db8::1", true},
          Row{"2001:db9::1", false}, Row{"not an address", false}}) {
        EXPECT_EQ(trusted.Contains(row.address), row.inside) << row.address;
    }
    // A malformed range must fail at construction: a prefix longer than its family has bits (33 of
    // 32, 129 of 128), one that is empty or no number, or a base that is no address.
    for (const char* bad : {"10.0.0.0/33", "10.0.0.0/", "10.0.0.0/x", "nowhere/8", "::/129"}) {
        EXPECT_THROW(TrustedProxies({bad}), std::invalid_argument) << bad;
    }
}

// The header is read from the right, past the trusted hops, to the first address that is not one
// of them. When only trusted hops are present, or an unreadable entry comes first, there is no
// client, even if a good address stands further left.
TEST(ClientAddressTest, ForwardedForNamesTheRightmostUntrustedHop) {
    const TrustedProxies trusted({"10.0.0.0/8"});
    struct Row {
        const char* header;
        std::optional<std::string> client;
    };
    const std::vector<Row> rows = {
        {"203.0.113.5", "203.0.113.5"},
        {"198.51.100.1, 203.0.113.5", "203.0.113.5"},  // the client may forge the left part
        {"203.0.113.5, 10.0.0.2", "203.0.113.5"},      // a second proxy of ours
        {"10.0.0.3, 10.0.0.2", std::nullopt},
        {"203.0.113.5, garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(trusted.ClientOf(row.header), row.client) << row.header;
}

// Builds the 16 bytes that precede the addresses: 12 of signature, the command, the family, and
// the length with its high byte first, so 12 becomes 0x00 0x0C.
std::vector<uint8_t> Fixed(uint8_t command, uint8_t family, uint16_t length) {
    std::vector<uint8_t> fixed = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,    0x0A,
                                  0x51, 0x55, 0x49, 0x54, 0x0A, command, family};
    fixed.push_back(static_cast<uint8_t>(length >> 8));
    fixed.push_back(static_cast<uint8_t>(length));
    return fixed;
}

TEST(ClientAddressTest, ProxyHeadersAreDecodedOrRefused) {
    std::vector<uint8_t> v4 = {203, 0, 113, 5, 10, 0, 0, 1, 0x1F, 0x90, 0x20, 0xFB};
    // An IPv6 body takes 36 bytes: two addresses of 16 and two ports of 2. The bytes set on the
    // next line make the source 2001:db8::9.
    std::vector<uint8_t> v6(36, 0);
    v6[0] = 0x20, v6[1] = 0x01, v6[2] = 0x0d, v6[3] = 0xb8, v6[15] = 9;
    struct Row {
        const char* name;
        std::vector<uint8_t> fixed;
        std::vector<uint8_t> body;
        std::optional<std::string> address;  // nullopt: refused
        bool local = false;
    };
    std::vector<uint8_t> wrong_signature = Fixed(0x21, 0x11, 12);
    wrong_signature[0] = 'G';
    // The command byte holds the version in its high half, so 0x21 and 0x20 are version 2 while
    // 0x11 is refused.
    const std::vector<Row> rows = {
        {"TCP over IPv4", Fixed(0x21, 0x11, 12), v4, "203.0.113.5"},
        {"TCP over IPv6", Fixed(0x21, 0x21, 36), v6, "2001:db8::9"},
        {"LOCAL (a check)", Fixed(0x20, 0x00, 0), {}, "", true},
        {"not a PROXY header", wrong_signature, v4, std::nullopt},
        {"version 1 command", Fixed(0x11, 0x11, 12), v4, std::nullopt},
        {"address part too short", Fixed(0x21, 0x11, 4), {1, 2, 3, 4}, std::nullopt},
        {"unknown family", Fixed(0x21, 0x31, 12), v4, std::nullopt},
        {"body not as announced", Fixed(0x21, 0x11, 13), v4, std::nullopt},
        {"announces too much", Fixed(0x21, 0x11, 0xFFFF), v4, std::nullopt},
    };
    for (const Row& row : rows) {
        auto source = DecodeProxyHeaderSource(row.fixed, row.body);
        ASSERT_EQ(source.has_value(), row.address.has_value()) << row.name;
        if (!source) continue;
        EXPECT_EQ(source->address, *row.address) << row.name;
        EXPECT_EQ(source->local, row.local) << row.name;
    }
}

}  // namespace
}  // namespace talver::services
