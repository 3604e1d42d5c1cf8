// Files that are not sound game databases: opening fails with an error naming the file, and the
// file is left byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/data/Data.h"
#include "core/db/DataError.h"
#include "core/testsupport/TempDir.h"

namespace talver::test {
namespace {

// The fixed seed gives the same bytes on each run and platform, as the C++ standard defines the
// output of mt19937, so a failure can be repeated.
std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(42);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// The inner block closes the game before its file is read, so the bytes are those of a finished
// database.
std::string NewGameBytes() {
    TempDir dir;
    { Data d("g", "g", "Хозяин", false, DataContext{dir.Path(), {}}); }
    return ReadBytes(dir.File("g.db"));
}

struct BadFile {
    const char* what;
    std::string bytes;
};

std::vector<BadFile> BadFiles() {
    const std::string game = NewGameBytes();
    std::string wrongPage = game;
    // Spoils 512 bytes beyond the file header. With SQLite's default pages of 4096 bytes this is
    // the start of the third page, so the file still looks like a database until that page is
    // read.
    for (std::size_t i = 8192; i < 8192 + 512 && i < wrongPage.size(); ++i) wrongPage[i] = '\x5A';
    // An SQLite file starts with a 100-byte header, whose first 16 bytes are the format's
    // signature. The cuts at 100 and 16 keep just these parts.
    return {
        {"random bytes", RandomBytes(4096)},
        {"text", "Это не база данных.\n"},
        {"header only", game.substr(0, 100)},
        {"half a game", game.substr(0, game.size() / 2)},
        {"header then garbage", game.substr(0, 16) + RandomBytes(8000)},
        {"overwritten page", wrongPage},
    };
}

TEST(DataFileErrorsTest, DamagedFilesAreRefusedAndLeftUntouched) {
    for (const BadFile& bad : BadFiles()) {
        // Starting a new game must refuse a damaged file too, not just continuing one; a sound
        // file is replaced instead, as the last test shows.
        for (const bool isContinue : {false, true}) {
            TempDir dir;
            const std::string path = dir.File("bad.db");
            WriteBytes(path, bad.bytes);
            try {
                Data d("bad", "bad", "Хозяин", isContinue, DataContext{dir.Path(), {}});
                ADD_FAILURE() << bad.what << " opened, continue " << isContinue;
            } catch (const DataError& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            EXPECT_EQ(ReadBytes(path), bad.bytes) << bad.what << ", continue " << isContinue;
            // The bad file itself is the one entry allowed.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
                << bad.what << ": a journal was left";
        }
    }
}

// Opening to continue must not fall back on SQLite's habit of creating a missing file.
TEST(DataFileErrorsTest, ContinuingAMissingFileCreatesNothing) {
    TempDir dir;
    EXPECT_THROW(Data("none", "none", "", true, DataContext{dir.Path(), {}}), DataError);
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.db")));
}

// These files are valid for SQLite but lack tables of the game; having Game and Hexes without
// Tokens is not enough.
TEST(DataFileErrorsTest, ContinuingAnotherDatabaseIsRefused) {
    struct Case {
        const char* what;
        const char* script;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"other tables", "CREATE TABLE notes (a); INSERT INTO notes VALUES (1);"},
        {"no Tokens", "CREATE TABLE Game (key, value); CREATE TABLE Hexes (id);"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("other.db");
        {
            // The block closes this connection before the bytes are read and Data opens the file.
            DbConnection con(path, DbOpenMode::ReadWriteCreate);
            con.Handle().exec(c.script);
        }
        const std::string before = ReadBytes(path);
        try {
            Data d("other", "other", "", true, DataContext{dir.Path(), {}});
            ADD_FAILURE() << c.what << " continued";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadBytes(path), before) << c.what;
    }
}

TEST(DataFileErrorsTest, NewGameReplacesAnotherSoundDatabase) {
    TempDir dir;
    {
        DbConnection con(dir.File("other.db"), DbOpenMode::ReadWriteCreate);
        // Has the name of a game table but other columns, so the 89 pieces can be stored only if
        // the old table is replaced, not reused.
        con.Execute("CREATE TABLE Tokens (x)");
    }
    Data d("other", "other", "Хозяин", false, DataContext{dir.Path(), {}});
    EXPECT_EQ(d.Con().ReadInt("SELECT COUNT(*) FROM Tokens"), 89);
}

}  // namespace
}  // namespace talver::test
