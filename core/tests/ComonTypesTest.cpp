/*
 * Checks that enum members and their stored names convert both ways, and what a text or number
 * outside the enum turns into.
 */
#include <gtest/gtest.h>

#include "core/data/ComonTypes.h"

namespace talver {
namespace {

TEST(ComonTypesTest, StoredNamesReadBackAsTheSameMembers) {
    EXPECT_EQ(TryParse<Side>("Germany"), Side::Germany);
    EXPECT_EQ(TryParse<TokenState>("Half"), TokenState::Half);
    EXPECT_EQ(TryParse<FortTypes>("City"), FortTypes::City);
    EXPECT_EQ(TryParse<Weather>("Fog"), Weather::Fog);
    EXPECT_EQ(TryParse<ForceType>("S"), ForceType::S);
    EXPECT_EQ(TryParse<GameParams>("ClientName"), GameParams::ClientName);
    for (int i = 0; i < 7; ++i) {
        const auto type = static_cast<ForceType>(i);
        EXPECT_EQ(TryParse<ForceType>(Name(type)), type);
    }
}

TEST(ComonTypesTest, UnknownTextsReadAsTheZeroMember) {
    // Matching is exact: a lower-case first letter or a trailing space already makes a text
    // unknown. TryParse then gives nullopt, ParseOrZero the member with value 0.
    EXPECT_EQ(TryParse<Side>("germany"), std::nullopt);
    EXPECT_EQ(ParseOrZero<ForceType>(""), ForceType::A);
    EXPECT_EQ(ParseOrZero<TokenState>("Strong "), TokenState::Empty);
    EXPECT_EQ(Name(static_cast<Side>(3)), "");
    EXPECT_EQ(Name(static_cast<Side>(-1)), "");
}

}  // namespace
}  // namespace talver
