// Rate counts sent in batches to a shared store, here a map that stands for it: two
// processes (two BatchedRateCounts) counting one address.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "services/store/BatchedRateCounts.h"

namespace talver::services {
namespace {

// The shared store's totals, with the player every token but "bad" signs in.
struct SharedCounts {
    std::map<std::string, std::int64_t> totals;
    int sends = 0;
    bool down = false;

    BatchedRateCounts::Send Sender() {
        return [this](const std::string& address, const std::string& token, std::int64_t window,
                      std::int64_t requests) {
            if (down) throw StoreError("down");
            ++sends;
            RequestCount count;
            count.address = totals[address + "@" + std::to_string(window)] += requests;
            if (!token.empty() && token != "bad") {
                count.player = "player-" + token;
                count.player_requests = totals[*count.player + "@" + std::to_string(window)] +=
                    requests;
            }
            return count;
        };
    }
};

TEST(BatchedRateCountsTest, SmallCountsAreSentEachTimeSoALimitHoldsAcrossProcesses) {
    SharedCounts shared;
    BatchedRateCounts one(shared.Sender()), two(shared.Sender());
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(one.Count("10.0.0.1", "", 7).address, i);
    }
    EXPECT_EQ(two.Count("10.0.0.1", "", 7).address, 7);  // sees all six of the other's
    EXPECT_EQ(shared.sends, 7);
}

TEST(BatchedRateCountsTest, LargeCountsAreExactHereAndSentInBatches) {
    struct Case {
        const char* token;
        bool player;
    };
    for (const Case& c : {Case{"", false}, Case{"t", true}, Case{"bad", false}}) {
        SharedCounts shared;
        BatchedRateCounts one(shared.Sender()), two(shared.Sender());
        RequestCount last;
        for (int i = 1; i <= 10000; ++i) {
            last = one.Count("10.0.0.1", c.token, 3);
            ASSERT_EQ(last.address, i) << c.token;
        }
        EXPECT_EQ(last.player.has_value(), c.player) << c.token;
        if (c.player) {
            EXPECT_EQ(last.player_requests, 10000);
        }
        EXPECT_LT(shared.sends, 100) << c.token;  // an eighth's growth per send: about 8 ln n
        // What the other process sees lags by under an eighth of the total.
        const auto seen = two.Count("10.0.0.1", c.token, 3).address;
        EXPECT_GT(seen, 10000 * 7 / 8) << c.token;
        EXPECT_LE(seen, 10001) << c.token;
    }
}

TEST(BatchedRateCountsTest, ANewWindowStartsFromNothing) {
    SharedCounts shared;
    BatchedRateCounts one(shared.Sender());
    for (int i = 0; i < 100; ++i) one.Count("a", "", 1);
    EXPECT_EQ(one.Count("a", "", 2).address, 1);
    EXPECT_EQ(one.Count("b", "", 2).address, 1);  // addresses are apart
}

TEST(BatchedRateCountsTest, RequestsCountedWhileTheStoreIsDownAreSentLater) {
    SharedCounts shared;
    BatchedRateCounts one(shared.Sender());
    one.Count("a", "", 1);
    shared.down = true;
    EXPECT_THROW(one.Count("a", "", 1), StoreError);
    EXPECT_THROW(one.Count("a", "", 1), StoreError);
    shared.down = false;
    EXPECT_EQ(one.Count("a", "", 1).address, 4);
    EXPECT_EQ(shared.totals["a@1"], 4);
}

}  // namespace
}  // namespace talver::services
