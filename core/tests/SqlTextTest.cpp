#include <gtest/gtest.h>

#include "core/data/Data.h"
#include "core/db/DataError.h"
#include "core/db/SqlArg.h"
#include "core/db/SqlText.h"

namespace talver {
namespace {

// Text from outside (std::string, const char*) cannot become part of a statement.
static_assert(!std::is_constructible_v<SqlArg, std::string>);
static_assert(!std::is_constructible_v<SqlArg, const char*>);
static_assert(!std::is_constructible_v<SqlArg, bool>);
static_assert(!std::is_constructible_v<SqlText::Template, const char*>);

TEST(SqlTextTest, FillsNumberedPlaceholders) {
    using T = Data::Tokens;
    EXPECT_EQ(SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = {3}",
                            {T::position, Data::_::Tokens, T::id, 101})
                  .Text(),
              "SELECT position FROM Tokens WHERE id = 101");
    EXPECT_EQ(SqlText::Fill("{1} {0} {1}", {-3, SqlArg::Quoted(Side::Germany)}).Text(),
              "'Germany' -3 'Germany'");
    EXPECT_EQ(SqlText::Fill("IIF({0}, {1}, {2})", {SqlArg::Truth(true), SqlArg::Truth(false),
                                                   SqlArg::Quoted(TokenState::Half)})
                  .Text(),
              "IIF(TRUE, FALSE, 'Half')");
    const SqlText inner = SqlText::Fill("SELECT {0}", {7});
    EXPECT_EQ(SqlText::Fill("({0})", {inner}).Text(), "(SELECT 7)");
    EXPECT_EQ(SqlText::Repeat("(?, ?)", ", ", 3).Text(), "(?, ?), (?, ?), (?, ?)");
}

TEST(SqlTextTest, RefusesBadTemplatesAndUnnamedValues) {
    EXPECT_THROW(SqlText::Fill("{1}", {1}), DataError);
    EXPECT_THROW(SqlText::Fill("{x}", {1}), DataError);
    EXPECT_THROW(SqlText::Fill("{0", {1}), DataError);
    EXPECT_THROW(SqlText::Fill("{}", {1}), DataError);
    EXPECT_THROW(SqlArg::Quoted(static_cast<Side>(9)), DataError);
    EXPECT_THROW(SqlArg(static_cast<Data::Tokens>(-1)), DataError);
}

}  // namespace
}  // namespace talver
