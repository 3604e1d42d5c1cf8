// The digests of two devices are compared only at points both passed: crossing orders that
// reach the same point by different ways never count as a split; a different hash at a shared
// point does, whether it arrives before or after this device gets there.
#include <gtest/gtest.h>

#include "core/game/MatchDigest.h"

namespace talver {
namespace {

using Point = MatchDigest::Point;

TEST(MatchDigestTest, CrossingOrdersMeetAtTheSamePoint) {
    MatchDigest host, client;
    host.Begin(0, "a");
    client.Begin(0, "a");
    // The host's order and the client's cross: each settles its own first.
    const Point h1 = host.Settled(true, "h");
    const Point c1 = client.Settled(false, "c");
    EXPECT_FALSE(host.Differs(c1));    // (0, 1): the host never passes it
    EXPECT_FALSE(client.Differs(h1));  // (1, 0): nor the client this one
    const Point h2 = host.Settled(false, "hc");
    const Point c2 = client.Settled(true, "hc");
    EXPECT_FALSE(host.Differed());
    EXPECT_FALSE(client.Differed());
    EXPECT_FALSE(host.Differs(c2));
    EXPECT_FALSE(client.Differs(h2));
}

TEST(MatchDigestTest, DifferentHashAtASharedPointIsASplit) {
    MatchDigest host, client;
    host.Begin(0, "a");
    client.Begin(0, "a");
    const Point h1 = host.Settled(true, "x");
    // Arrives before the client settles the same order: kept, then compared.
    EXPECT_FALSE(client.Differs(h1));
    const Point c1 = client.Settled(true, "y");
    EXPECT_TRUE(client.Differed());
    // Arrives after the host passed the point.
    EXPECT_TRUE(host.Differs(c1));
}

TEST(MatchDigestTest, OtherEpochsAreNotCompared) {
    MatchDigest d;
    d.Begin(2, "a");
    d.Settled(true, "b");
    EXPECT_FALSE(d.Differs({1, 1, 0, "other"}));
    EXPECT_TRUE(d.Differs({2, 1, 0, "other"}));
    EXPECT_FALSE(d.Differs({2, 0, 0, "a"}));
    EXPECT_EQ(d.Epoch(), 2);
}

}  // namespace
}  // namespace talver
