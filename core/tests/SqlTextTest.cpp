/*
 * Pins down how statements are built from a template and typed arguments, and how the connection
 * runs them. Names, quoted enum values and nested statements are written into the text, while
 * integers become question marks with their values kept alongside in binding order. The
 * compile-time checks come first, then text and parameters are compared without a database, then
 * built statements run on an in-memory one, and last come the refusals.
 */
#include <gtest/gtest.h>

#include "core/data/Data.h"
#include "core/db/DataError.h"
#include "core/db/DbConnection.h"
#include "core/db/SqlArg.h"
#include "core/db/SqlText.h"

namespace talver {
namespace {

// Text from outside (std::string, const char*) cannot become part of a statement.
static_assert(!std::is_constructible_v<SqlArg, std::string>);
static_assert(!std::is_constructible_v<SqlArg, const char*>);
// A bool must go through SqlArg::Truth, which writes TRUE or FALSE into the text instead of
// binding a number.
static_assert(!std::is_constructible_v<SqlArg, bool>);
static_assert(!std::is_constructible_v<SqlText::Template, const char*>);

// Integers become parameters, bound in the order they appear in the text, nested statements'
// included; everything else is text.
TEST(SqlTextTest, FillsNumberedPlaceholders) {
    using T = Data::Tokens;
    const SqlText byId = SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = {3}",
                                       {T::position, Data::_::Tokens, T::id, 101});
    EXPECT_EQ(byId.Text(), "SELECT position FROM Tokens WHERE id = ?");
    EXPECT_EQ(byId.Params(), (DbParams{101}));
    const SqlText other = SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = {3}",
                                        {T::position, Data::_::Tokens, T::id, 205});
    EXPECT_EQ(other.Text(), byId.Text());  // one shape, prepared once
    // An argument used twice is bound twice. The numbers met from left to right are {0}, {2} and
    // {0}, giving -3, 4, -3; the quoted side adds no parameter.
    const SqlText repeated =
        SqlText::Fill("{1} {0} {2} {1} {0}", {-3, SqlArg::Quoted(Side::Germany), 4});
    EXPECT_EQ(repeated.Text(), "'Germany' ? ? 'Germany' ?");
    EXPECT_EQ(repeated.Params(), (DbParams{-3, 4, -3}));
    EXPECT_EQ(SqlText::Fill("IIF({0}, {1}, {2})", {SqlArg::Truth(true), SqlArg::Truth(false),
                                                   SqlArg::Quoted(TokenState::Half)})
                  .Text(),
              "IIF(TRUE, FALSE, 'Half')");
    const SqlText inner = SqlText::Fill("SELECT {0}, {1}", {7, 8});
    // The nested statement's values take its place in the order: 1 before the bracket, 7 and 8
    // inside it, then 1 again.
    const SqlText outer = SqlText::Fill("{1} ({0}) {1}", {inner, 1});
    EXPECT_EQ(outer.Text(), "? (SELECT ?, ?) ?");
    EXPECT_EQ(outer.Params(), (DbParams{1, 7, 8, 1}));
    const SqlText joined = SqlText::Join({inner, SqlText::Fill("{0}", {9})}, ", ");
    EXPECT_EQ(joined.Text(), "SELECT ?, ?, ?");
    EXPECT_EQ(joined.Params(), (DbParams{7, 8, 9}));
    EXPECT_EQ(SqlText::Repeat("(?, ?)", ", ", 3).Text(), "(?, ?), (?, ?), (?, ?)");
}

// A built statement runs with its own values; values given beside them are refused.
TEST(SqlTextTest, RunsWithItsBoundValues) {
    DbConnection con(":memory:", DbOpenMode::ReadWriteCreate);
    con.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
    // Inserts the rows (1, 10) and (2, 10), so the sum below is 20 + 5 = 25.
    con.Execute(SqlText::Fill("INSERT INTO t VALUES ({0}, {1}), ({2}, {1})", {1, 10, 2}));
    EXPECT_EQ(con.ReadInt(SqlText::Fill("SELECT SUM(v) + {0} FROM t WHERE id <= {1}", {5, 2})), 25);
    // Joining with an empty string turns the integer column into text for ReadText.
    EXPECT_EQ(con.ReadText(SqlText::Fill("SELECT v || '' FROM t WHERE id = {0}", {2})), "10");
    // A literal carries no values of its own, so here they may be given beside it.
    EXPECT_EQ(con.ReadInt(SqlText::Literal("SELECT COUNT(*) FROM t WHERE v = ?1"), {10}), 2);
    EXPECT_THROW(con.Execute(SqlText::Fill("UPDATE t SET v = {0} WHERE id = ?", {1}), {2}),
                 DataError);
}

TEST(SqlTextTest, RefusesBadTemplatesAndUnnamedValues) {
    // Placeholders count from 0, so with one argument {1} is already out of range.
    EXPECT_THROW(SqlText::Fill("{1}", {1}), DataError);
    EXPECT_THROW(SqlText::Fill("{x}", {1}), DataError);
    EXPECT_THROW(SqlText::Fill("{0", {1}), DataError);
    EXPECT_THROW(SqlText::Fill("{}", {1}), DataError);
    // A value outside the enum has no name to write, so it throws instead of putting something
    // unknown into the text.
    EXPECT_THROW(SqlArg::Quoted(static_cast<Side>(9)), DataError);
    EXPECT_THROW(SqlArg(static_cast<Data::Tokens>(-1)), DataError);
}

}  // namespace
}  // namespace talver
