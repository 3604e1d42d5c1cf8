/*
 * Pins down the database that a new game writes, then how Data treats names, parameters and files.
 * The first tests compare the seeded tables with fixed lists and counts, mostly by SQL through
 * data->Con(), so a change to the layout or the scenario has to be matched here. The later ones
 * change or recreate the game and check what is replaced, refused or left alone. They work on the
 * fixture's `data`, and GoogleTest builds a new fixture object for each test. Where a test
 * recreates the file or reads its bytes, it first resets `data` to let go of it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/data/Data.h"
#include "core/data/DbHash.h"
#include "core/db/DataError.h"
#include "core/tests/GameFixture.h"

namespace talver::test {
namespace {

using DataCreateTest = GameFixture;

// Collects only the first column, in the order the query yields, so a query compared with a list
// needs its own ORDER BY.
std::vector<std::string> Column(DbConnection& con, const std::string& sql) {
    std::vector<std::string> out;
    DbQuery q = con.Query(sql);
    while (q.Next()) out.push_back(q.Text(0));
    return out;
}

TEST_F(DataCreateTest, NewGameHasTheCurrentLayout) {
    DbConnection& con = data->Con();
    EXPECT_EQ(con.UserVersion(), Data::DB_VERSION);
    // The list must be complete. SQLite's own sqlite_sequence would show up here as well if a
    // table used AUTOINCREMENT.
    EXPECT_EQ(Column(con, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"ForceTypes", "FortTypes", "Game", "Hexes", "OrderLog",
                                        "Sides", "TokenStates", "Tokens"}));
    EXPECT_EQ(con.ReadInt("SELECT COUNT(*) FROM Hexes"), 372);
    EXPECT_EQ(con.ReadInt("SELECT COUNT(*) FROM Tokens"), 89);
    // The mode with a rollback journal that is deleted after each transaction, so a game at rest
    // is a single file.
    EXPECT_EQ(con.ReadText("PRAGMA journal_mode"), "delete");
    // Compares the whole log: one more message while the game is created would fail the test.
    EXPECT_EQ(log, (std::vector<std::string>{"Файл БД: " + dir.File("game.db")}));
}

TEST_F(DataCreateTest, GameParametersAreSeededInOrder) {
    // For rows inserted into an empty table the rowid follows the order of insertion, so this
    // checks the order of seeding as well as the values.
    std::vector<std::pair<std::string, std::string>> rows;
    DbQuery q = data->Con().Query("SELECT key, value FROM Game ORDER BY rowid");
    while (q.Next()) rows.emplace_back(q.Text(0), q.Text(1));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DBHost", "game"}, {"ActiveSide", "1"},    {"Phase", "0"},
        {"ScoreRKKA", "0"}, {"ScoreGermany", "0"},  {"Weather", "Snow"},
        {"Turn", "1"},      {"HostName", "Хозяин"}, {"ClientName", ""},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(data->GetParam(GameParams::ClientName), "");
    EXPECT_EQ(data->GetParam(GameParams::Weather), "Snow");
}

TEST_F(DataCreateTest, ReferenceTablesHoldTheirRowsInOrder) {
    DbConnection& con = data->Con();
    // Joining id and name into one string ties each name to its id; two swapped names would fail
    // even though both are present.
    EXPECT_EQ(
        Column(con, "SELECT id || '=' || name FROM ForceTypes ORDER BY rowid"),
        (std::vector<std::string>{"I=Пехота", "C=Кавалерия", "T=Танк", "A=Артиллерия",
                                  "F=Истребитель", "B=Бомбардировщик", "S=Сводные авиачасти"}));
    EXPECT_EQ(
        Column(con, "SELECT id || '=' || description FROM FortTypes ORDER BY rowid"),
        (std::vector<std::string>{"None=Ничего", "Fort=Укрепления", "Town=Село", "City=Город"}));
    EXPECT_EQ(Column(con, "SELECT id || '=' || name FROM Sides ORDER BY rowid"),
              (std::vector<std::string>{"None=Общая", "Germany=Вермахт", "RKKA=РККА"}));
    EXPECT_EQ(Column(con, "SELECT id || '=' || name FROM TokenStates ORDER BY rowid"),
              (std::vector<std::string>{"Empty=Уничтоженная фишка", "Half=Частичные потери",
                                        "Strong=Полная боеспособность"}));
}

TEST_F(DataCreateTest, ScenarioHexesMatchTheMap) {
    struct Case {
        const char* where;
        int count;
    };
    // The four fort kinds add up to the whole map: 51 + 88 + 3 leaves 230 hexes with 'None', so no
    // hex can hold a fifth value. The row that expects 0 for owner against honor shows that the 18
    // owned hexes are the same 18 that carry honor. The typeof row is needed because an SQLite
    // column can hold text where a number is meant.
    const Case cases[] = {
        {"is_road = 1", 120},
        {"fort = 'Fort'", 51},
        {"fort = 'Town'", 88},
        {"fort = 'City'", 3},
        {"fort = 'None'", 372 - 51 - 88 - 3},
        {"reinforcement = 'RKKA'", 6},
        {"reinforcement = 'Germany'", 6},
        {"honor > 0", 18},
        {"owner != 'None'", 18},
        {"(owner != 'None') != (honor > 0)", 0},
        {"id BETWEEN 0 AND 371", 372},
        {"typeof(is_road) != 'integer' OR typeof(honor) != 'integer'", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data->Con().ReadInt(std::string("SELECT COUNT(*) FROM Hexes WHERE ") + c.where),
                  c.count)
            << c.where;
    }
    // Reads some of the same data through the Data call, to check that each column ends up in the
    // right field.
    const auto hexes = data->GetAllHexesInfo();
    // ASSERT stops the test here on a wrong size, before the fixed indexes below could run past
    // the end.
    ASSERT_EQ(hexes.size(), 372u);
    EXPECT_EQ(hexes[82].Fort, "City");
    EXPECT_EQ(hexes[82].Is_Road, 1);
    EXPECT_EQ(hexes[82].Honor, 3);
    EXPECT_EQ(hexes[298].Reinforcement, "Germany");
    EXPECT_EQ(hexes[35].Fort, "Town");
    EXPECT_EQ(hexes[35].Is_Road, 0);
}

TEST_F(DataCreateTest, ScenarioPiecesMatchTheOrderOfBattle) {
    struct Case {
        const char* where;
        int count;
    };
    // The groups divide all 89 pieces. By placement 54 stand on the map, 13 have is_6 set and a
    // start hex but no position, and 22 have neither hex: 54 + 13 + 22 = 89. By side 50 + 39 = 89,
    // with ids below 200 for RKKA and from 200 for Germany. The row comparing force_b with the
    // type expects 0 exceptions: force_b is set exactly for types A, B and S.
    const Case cases[] = {
        {"position IS NOT NULL", 54},
        {"position IS NOT NULL AND position = start_position AND is_6 = 0", 54},
        {"is_6 = 1 AND position IS NULL AND start_position IS NOT NULL", 13},
        {"start_position IS NULL AND position IS NULL AND is_6 = 0", 22},
        {"side = 'RKKA' AND id < 200", 50},
        {"side = 'Germany' AND id >= 200", 39},
        {"type IN ('B', 'F', 'S')", 8},
        {"type IN ('B', 'F', 'S') AND (dist != 0 OR star != 0 OR position IS NOT NULL)", 0},
        {"state = 'Strong' AND selected IS NULL AND was_move = 0 AND was_attack = 0 "
         "AND was_defense = 0",
         89},
        {"(force_b IS NULL) != (type NOT IN ('A', 'B', 'S'))", 0},
        {"info IS NULL", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data->Con().ReadInt(std::string("SELECT COUNT(*) FROM Tokens WHERE ") + c.where),
                  c.count)
            << c.where;
    }
}

// Whole rows of a few pieces of each kind: every column as stored.
TEST_F(DataCreateTest, ScenarioPieceRowsAreStoredWithEveryColumn) {
    // A default-constructed DbValue stands for SQL NULL in the rows below.
    const DbValue null;
    struct Case {
        int id;
        std::vector<DbValue> row;  // side .. info, without the battle and turn columns
    };
    // Values follow the order of the SELECT below. Piece 101 reads: side RKKA, type I, dist 2,
    // is_6 0, force 6, force_min 3, no force_b or force_b_min, star 1, start_position 47, position
    // 47, then info. Piece 144 has is_6 set, so it has start hex 22 but no position yet.
    const Case cases[] = {
        {101, {"RKKA", "I", 2, 0, 6, 3, null, null, 1, 47, 47, "359-я стрелковая дивизия"}},
        {113,
         {"RKKA", "I", 2, 0, 12, 6, null, null, 2, 209, 209,
          "251-я стрелковая дивизия, 93-я, 80-я танковые бригады"}},
        {125, {"RKKA", "A", 3, 0, 3, 2, 3, 2, 2, 210, 210, "Артиллерийская группа 20-й армии"}},
        {128,
         {"RKKA", "C", 4, 0, 6, 3, null, null, 1, 197, 197,
          "3-я, 4-я гвардейская кавалерийская дивизия<br>(2-й гвардейский кавалерийский "
          "корпус)"}},
        {130, {"RKKA", "I", 2, 0, 8, 4, null, null, 2, null, null, "243-я стрелковая дивизия"}},
        {144,
         {"RKKA", "I", 3, 1, 6, 3, null, null, 1, 22, null,
          "130-я стрелковая дивизия, 49-я лыжная бригада"}},
        {153,
         {"RKKA", "S", 0, 0, 6, 3, 2, 1, 0, null, null,
          "18-й гвардейский истребительный авиационный полк, 224-я штурмовая авиационная "
          "дивизия"}},
        {200, {"Germany", "I", 2, 0, 6, 3, null, null, 1, 62, 62, "Части 87-й пехотной дивизии"}},
        {223,
         {"Germany", "A", 2, 0, 3, 2, 3, 2, 2, 191, 191, "Артиллерийская группа XXXIX корпуса"}},
        {227,
         {"Germany", "A", 2, 1, 3, 2, 3, 2, 2, 97, null, "Артиллерийская группа XXVII корпуса"}},
        {232, {"Germany", "T", 3, 1, 10, 5, null, null, 2, 359, null, "Резервные части 9 армии"}},
        {234,
         {"Germany", "T", 3, 0, 8, 4, null, null, 2, null, null, "Части 216-й пехотной дивизии"}},
        {251, {"Germany", "B", 0, 0, 3, 2, 3, 2, 0, null, null, null}},
        {252, {"Germany", "F", 0, 0, 18, 9, null, null, 0, null, null, null}},
        {254, {"Germany", "S", 0, 0, 9, 3, 2, 1, 0, null, null, null}},
    };
    for (const Case& c : cases) {
        DbQuery q = data->Con().Query(
            "SELECT side, type, dist, is_6, force, force_min, force_b, force_b_min, star, "
            "start_position, position, info FROM Tokens WHERE id = ?1",
            {c.id});
        // A missing piece ends the whole test, while a wrong column below is reported and the loop
        // goes on.
        ASSERT_TRUE(q.Next()) << c.id;
        // The loop runs over the columns of the query, so each row above needs exactly as many
        // values; a column added to the SELECT must be added to every case.
        for (int i = 0; i < q.ColumnCount(); ++i) {
            EXPECT_EQ(q.Value(i), c.row[i]) << "piece " << c.id << " column " << q.ColumnName(i);
        }
    }
}

TEST_F(DataCreateTest, ColumnDefaultsAreThoseOfTheLayout) {
    DbConnection& con = data->Con();
    // Only the id is given, so the other columns show their defaults. The result reads as type
    // 'integer', is_road 0, owner 'None'.
    con.Execute("INSERT INTO Hexes (id) VALUES (1000)");
    EXPECT_EQ(con.ReadText("SELECT typeof(is_road) || is_road || owner FROM Hexes WHERE id = 1000"),
              "integer0None");
    con.Execute(
        "INSERT INTO Tokens (id, side, type, force, force_min, state) "
        "VALUES (999, 'RKKA', 'I', 1, 1, 'Strong')");
    // In SQL, joining NULL to a string makes the whole result NULL, hence quote() for the two
    // columns that default to NULL. The digits are dist 0, is_6 0, star 1, start_position 0 and
    // three 0 flags. An omitted start_position thus becomes 0, whereas the scenario stores NULL
    // for pieces without one.
    EXPECT_EQ(con.ReadText("SELECT dist || is_6 || star || start_position || was_move || "
                           "was_attack || was_defense || quote(selected) || quote(position) "
                           "FROM Tokens WHERE id = 999"),
              "0010000NULLNULL");
}

// Changes a position, a parameter, a row and the set of tables, then creates the game again: the
// first three must be back at their seeded values, while the foreign table survives.
TEST_F(DataCreateTest, NewGameUnderAnExistingNameStartsAfresh) {
    data->SetTokenPosition(101, 5, false);
    data->SetParam(GameParams::Turn, "7");
    data->Con().Execute("DELETE FROM Tokens WHERE id = 254");
    data->Con().Execute("CREATE TABLE Extra (a)");
    data.reset();

    data = NewGame();
    // Taken while Extra still exists, for the last comparison below.
    const std::string recreated = DbHash::Of(data->Con());
    EXPECT_EQ(data->GetParam(GameParams::Turn), "1");
    EXPECT_EQ(data->GetTokenPosition(101), 47);
    EXPECT_EQ(data->Con().ReadInt("SELECT COUNT(*) FROM Tokens"), 89);

    data->Con().Execute("DROP TABLE Extra");  // not a game table: left as it was
    TempDir other;
    // Uses the same names as the fixture's game, since they are stored in the Game table (DBHost,
    // HostName) and a difference would change the hash.
    Data fresh("game", "game", "Хозяин", false, DataContext{other.Path(), {}});
    EXPECT_EQ(DbHash::Of(data->Con()), DbHash::Of(fresh.Con()));
    // Shows that the hash notices even an empty extra table, so the equality above does prove that
    // nothing else differs.
    EXPECT_NE(recreated, DbHash::Of(fresh.Con()));
}

TEST_F(DataCreateTest, EmptyHostNameWritesNothing) {
    const std::string path = dir.File("game.db");
    data.reset();
    const std::string before = ReadBytes(path);
    // One name belongs to the existing game, whose bytes must not change, and the other is unused,
    // so no file may appear for it. The refusal therefore has to come before the file is opened
    // for writing.
    for (const char* name : {"game", "other"}) {
        try {
            Data d(name, name, "", false, Context());
            FAIL() << "created without a host name";
        } catch (const DataError& e) {
            EXPECT_STREQ(e.what(), "Пустое имя хоста");
        }
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.db")));
    // The same refusal when a game that is already open is asked to recreate its database.
    EXPECT_THROW(Continue()->CreateEmptyDB("game", ""), DataError);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(DataCreateTest, PlayerNamesWithQuotesAreStoredAsGiven) {
    // Pasted into a statement as it stands, this name would end the string and drop the table. It
    // tests the insert at creation, and the client name below tests the update through SetParam.
    const std::string host = "Д'Артаньян'); DROP TABLE Game; --";
    data = NewGame("quoted", host);
    EXPECT_EQ(data->GetParam(GameParams::HostName), host);
    const std::string client = "O'Neil \"the\" ''second''";
    data->SetParam(GameParams::ClientName, client);
    EXPECT_EQ(data->GetParam(GameParams::ClientName), client);
    // All nine seeded rows are still there, so neither name was run as SQL.
    EXPECT_EQ(data->Con().ReadInt("SELECT COUNT(*) FROM Game"), 9);
}

TEST_F(DataCreateTest, ParametersAreOnlyUpdatedNeverInserted) {
    data->Con().Execute("DELETE FROM Game WHERE key = 'ClientName'");
    EXPECT_EQ(data->GetParam(GameParams::ClientName), std::nullopt);
    // Setting a parameter whose row is missing neither throws nor adds it, so a new parameter has
    // to be seeded when the game is created. GetParam tells such a missing row apart by returning
    // nullopt.
    data->SetParam(GameParams::ClientName, "Гость");
    EXPECT_EQ(data->GetParam(GameParams::ClientName), std::nullopt);
    data->SetParam(GameParams::Phase, "3");
    EXPECT_EQ(data->GetParam(GameParams::Phase), "3");
}

TEST_F(DataCreateTest, FileNamesStayInTheDataFolder) {
    // Both kinds of slash are refused on every platform, as are the names for the folder itself
    // and its parent.
    for (const char* name : {"", ".", "..", "../game", "a/b", "a\\b"}) {
        EXPECT_THROW(Data(name, "x", "Хозяин", false, Context()), DataError) << name;
    }
    // The only entry is the file of the fixture's own game: no refused name left anything behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// The second game begins and ends its change while the first is still between Begin and End, which
// would clash if they shared a file or a connection. Each then sees only its own move: piece 102
// is still at 49 in the first game and piece 101 at 47 in the second.
TEST_F(DataCreateTest, TwoDevicesInOneProcessHoldTheirOwnFiles) {
    std::unique_ptr<Data> client = NewGame("second", "Хозяин");
    data->Begin();
    data->SetTokenPosition(101, 5, false);
    EXPECT_EQ(client->GetTokenPosition(101), 47);
    client->Begin();
    client->SetTokenPosition(102, 6, false);
    client->End();
    data->End();
    EXPECT_EQ(data->GetTokenPosition(102), 49);
    EXPECT_EQ(client->GetTokenPosition(101), 47);
    EXPECT_EQ(data->GetTokenPosition(101), 5);
}

}  // namespace
}  // namespace talver::test
