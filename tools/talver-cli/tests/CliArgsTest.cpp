// A command's arguments as CliArgs reads them: what it accepts, and each refusal in its words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/talver-cli/CliArgs.h"

namespace talver::cli {
namespace {

// The empty second field makes `bot` a flag: it takes no value, so a word after it counts as a
// positional argument.
constexpr OptionDecl kOptions[] = {{"data-dir", "DIR", true}, {"seed", "N"}, {"bot", ""}};

// The pointers lead into `args`, and `argv` ends with this call, so the result can be read later
// only if CliArgs keeps its own copies.
CliArgs Parse(const std::vector<std::string>& args, std::size_t maxPositional = 1) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return CliArgs(static_cast<int>(argv.size()), argv.data(), kOptions, maxPositional);
}

// An accepted command line gives "", which matches none of the expected refusals and so fails the
// test.
std::string RefusalOf(const std::vector<std::string>& args, std::size_t maxPositional = 1) {
    try {
        Parse(args, maxPositional);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "";
}

TEST(CliArgsTest, RefusalsInTheirWords) {
    // Arguments are judged from left to right: in `--bogus 1 --seed` the unknown option is
    // reported, not the missing value after it. With one positional allowed, `yes` after `--bot`
    // takes that place and `a.db` is the one too many.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--colour", "red"}, "unknown option --colour"},
        {{"--seed", "1", "--no-such-option", "1"}, "unknown option --no-such-option"},
        {{"--bogus=1"}, "unknown option --bogus=1"},
        {{"--"}, "unknown option --"},
        {{"a.db", "b.db"}, "unexpected argument b.db"},
        {{"--bot", "yes", "a.db"}, "unexpected argument a.db"},
        {{"--data-dir"}, "option --data-dir needs a value"},
        {{"--bogus", "1", "--seed"}, "unknown option --bogus"},
        {{"--seed", "1", "--seed", "2"}, "option --seed given twice"},
        {{"--bot", "--seed", "1", "--bot"}, "option --bot given twice"},
    };
    for (const auto& [args, refusal] : cases) EXPECT_EQ(RefusalOf(args), refusal) << args.front();
}

TEST(CliArgsTest, ValuesAsGiven) {
    // `--data-dir` takes the first `--seed` as its value, so `--seed=-5` is the only seed given
    // and not a repeat. `-x`, with its single dash, is positional.
    const CliArgs a = Parse({"--data-dir", "--seed", "--seed=-5", "-x"});
    EXPECT_EQ(a.Require("data-dir"), "--seed");  // an option's value is taken as it stands
    EXPECT_EQ(a.Option("seed"), "-5");
    EXPECT_EQ(a.Positional(0, "PATH"), "-x");
    EXPECT_FALSE(a.Flag("bot"));
    EXPECT_EQ(a.Raw(), (std::vector<std::string>{"--data-dir", "--seed", "--seed=-5", "-x"}));

    // No positional is allowed here, so `-3` would be refused if it were not taken as the seed's
    // value.
    const CliArgs b = Parse({"--bot", "--seed", "-3"}, 0);
    EXPECT_TRUE(b.Flag("bot"));
    EXPECT_EQ(b.Option("seed"), "-3");
    EXPECT_EQ(b.Option("data-dir"), std::nullopt);
    EXPECT_FALSE(Parse({"--bot=false"}).Flag("bot"));
}

TEST(CliArgsTest, NumbersInTheirRange) {
    // These all pass Parse; the refusal comes from the later reads. In the empty case Int returns
    // its default 0, and Require is the call that throws.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--seed", "x"}, "--seed takes a whole number from 0 to 9, not \"x\""},
        {{"--seed", "10"}, "--seed takes a whole number from 0 to 9, not \"10\""},
        {{"--seed", "-1"}, "--seed takes a whole number from 0 to 9, not \"-1\""},
        {{"--seed", "3 "}, "--seed takes a whole number from 0 to 9, not \"3 \""},
        {{}, "missing --data-dir"},
    };
    for (const auto& [args, refusal] : cases) {
        const CliArgs a = Parse(args);
        try {
            a.Int("seed", 0, 0, 9);
            a.Require("data-dir");
            // Reached only when both reads succeed, so a missing refusal cannot pass unnoticed.
            ADD_FAILURE() << "accepted: " << refusal;
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
    EXPECT_EQ(Parse({"--seed", "7"}).Int("seed", 0, 0, 9), 7);
    EXPECT_EQ(Parse({}).Int("seed", 4, 0, 9), 4);
}

}  // namespace
}  // namespace talver::cli
