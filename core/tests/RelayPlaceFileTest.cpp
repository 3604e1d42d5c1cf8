/*
 * Turns a relay place into text and back, and keeps it as a file in a data folder. The first two
 * tests stay with the text, going through Encode and Decode alone. The other two save into a
 * temporary folder under an id, look at the file itself for its age or its permissions, and then
 * load it again. Each round trip is judged by Same, which compares all six fields.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/platform/DataFolder.h"
#include "core/platform/Log.h"
#include "core/session/RelayPlaceFile.h"
#include "core/session/RelayRejoinChoice.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

// The four byte fields differ in both length and content, so a mix-up of two of them would show in
// the comparison.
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
    // Two hex digits make one byte, so this text stands for one byte more than MOST_FIELD.
    const std::string longHex(2 * (RelayPlaceFile::MOST_FIELD + 1), 'a');
    // For "a line less" the search starts at size - 2 to step over the final line end; it finds
    // the one before, and the whole last line is cut.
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
    // The plain form that the cases vary: address, port, allocation, key, connection data, host
    // connection data. It must be taken, or the refusals above would prove nothing. Only the last
    // field may be empty.
    EXPECT_TRUE(RelayPlaceFile::Decode("h\n7779\n01\n02\n03\n\n"));
}

TEST(RelayPlaceFile, DatingAKeptPlaceMakesItFreshAndMakesNoneWhereNoneIsKept) {
    test::TempDir dir;
    DataFolder folder(dir.Path());
    Log log;
    const RelayPlaceFile places(folder, log);
    ASSERT_TRUE(places.Save("202701020304050", Place()));
    const std::string path = folder.FullPath(RelayPlaceFile::Name("202701020304050"));
    // A file just saved is fresh already, so it is first made an hour old; otherwise the effect of
    // Date could not be seen.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_GE(RelayRejoinChoice::NewestAge({path})->count(), 3600);

    places.Date("202701020304050");
    places.Date("202701020304051");

    EXPECT_LT(RelayRejoinChoice::NewestAge({path})->count(), 60);
    EXPECT_FALSE(folder.Exists(RelayPlaceFile::Name("202701020304051")));
    const auto back = places.Load("202701020304050");  // dating leaves the place as it was
    ASSERT_TRUE(back);
    EXPECT_TRUE(Same(*back, Place()));
}

// The place holds this side's relay key: its file is its user's alone, also when it is saved
// over a file that others could read.
TEST(RelayPlaceFile, AKeptPlaceIsReadableByItsUserOnly) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    DataFolder folder(dir.Path());
    Log log;
    const RelayPlaceFile places(folder, log);
    const std::string path = folder.FullPath(RelayPlaceFile::Name("202701020304050"));
    // The file is there beforehand with every permission, so Save has to narrow the rights of an
    // existing file and not just create a new one with the right ones.
    folder.WriteAll(RelayPlaceFile::Name("202701020304050"), {});
    fs::permissions(path, fs::perms::all, fs::perm_options::replace);

    ASSERT_TRUE(places.Save("202701020304050", Place()));

    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const auto back = places.Load("202701020304050");
    ASSERT_TRUE(back);
    EXPECT_TRUE(Same(*back, Place()));
}

}  // namespace
}  // namespace talver
