/*
 * Builds a new match database, either by running the CREATE and INSERT statements or by copying a
 * ready image. CreateEmptyDB is the slow path: it rebuilds the match tables one by one from the
 * literals and scenario data here. ScenarioImage runs that path once in memory and keeps the
 * result. CreateFromScenario copies the image into a staging database, writes the two host values
 * there and then copies the staging database over the match file. It falls back to CreateEmptyDB
 * when the file holds a table, view or trigger that the image lacks, because a copy would wipe it
 * out.
 */
#include <mutex>
#include <set>

#include "core/data/Data.h"
#include "core/data/DataSqlNames.h"
#include "core/data/OrderLog.h"
#include "core/data/Scenario.h"
#include "core/db/DataError.h"

namespace talver {

using namespace datasql;

namespace {

// A reference table: its statements in the order they run. `seed` is empty for Tokens, whose
// rows come from the scenario.
struct SeedTable {
    // Runs first, so a file that already has the table gets the column definitions given here
    // instead of keeping its old ones.
    SqlText::Template drop;
    SqlText::Template create;
    SqlText::Template clear;
    SqlText::Template seed;
};

// CreateEmptyDB walks this array from front to back and finishes one table, rows included, before
// it starts the next. An entry with an empty seed is filled by InsertTokens, which always writes
// to Tokens, so a further reference table must bring its own seed text.
constexpr SeedTable kSeedTables[] = {
    {"DROP TABLE IF EXISTS ForceTypes",
     "CREATE TABLE ForceTypes (id TEXT (10) NOT NULL, name TEXT (30) NOT NULL, "
     "CONSTRAINT sqlite_autoindex_ArmedForceTypes_1 PRIMARY KEY (id))",
     "DELETE FROM ForceTypes",
     "INSERT INTO ForceTypes (id, name) VALUES ('I', 'Пехота'), ('C', 'Кавалерия'), "
     "('T', 'Танк'), ('A', 'Артиллерия'), ('F', 'Истребитель'), ('B', 'Бомбардировщик'), "
     "('S', 'Сводные авиачасти')"},
    {"DROP TABLE IF EXISTS FortTypes",
     "CREATE TABLE FortTypes (id TEXT (10) PRIMARY KEY, description TEXT (10))",
     "DELETE FROM FortTypes",
     "INSERT INTO FortTypes (id, description) VALUES ('None', 'Ничего'), "
     "('Fort', 'Укрепления'), ('Town', 'Село'), ('City', 'Город')"},
    {"DROP TABLE IF EXISTS Sides",
     "CREATE TABLE Sides (id TEXT (10) PRIMARY KEY NOT NULL, name TEXT (10) NOT NULL)",
     "DELETE FROM Sides",
     "INSERT INTO Sides (id, name) VALUES ('None', 'Общая'), ('Germany', 'Вермахт'), "
     "('RKKA', 'РККА')"},
    {"DROP TABLE IF EXISTS Tokens",
     "CREATE TABLE Tokens (id INTEGER NOT NULL, "
     "side TEXT (10) NOT NULL CONSTRAINT side_id REFERENCES Sides (id) "
     "ON DELETE RESTRICT ON UPDATE RESTRICT, "
     "type TEXT (15) NOT NULL CONSTRAINT type_id REFERENCES ForceTypes (id) "
     "ON DELETE RESTRICT ON UPDATE RESTRICT, "
     "dist INTEGER DEFAULT 0, is_6 BOOLEAN NOT NULL DEFAULT False, force INTEGER NOT NULL, "
     "force_min INTEGER NOT NULL, force_b INTEGER, force_b_min INTEGER, star INTEGER DEFAULT 1, "
     "start_position INTEGER DEFAULT 0, position INTEGER, "
     "state TEXT (10) NOT NULL CONSTRAINT state_id REFERENCES TokenStates (id) "
     "ON DELETE RESTRICT ON UPDATE RESTRICT, "
     "selected INTEGER DEFAULT NULL, was_move BOOLEAN NOT NULL DEFAULT False, "
     "was_attack BOOLEAN NOT NULL DEFAULT False, was_defense BOOLEAN NOT NULL DEFAULT False, "
     "info TEXT, CONSTRAINT sqlite_autoindex_Tokens_1 PRIMARY KEY (id))",
     "DELETE FROM Tokens", ""},
    {"DROP TABLE IF EXISTS TokenStates",
     "CREATE TABLE TokenStates (id TEXT (15) PRIMARY KEY NOT NULL, name TEXT (60) NOT NULL)",
     "DELETE FROM TokenStates",
     "INSERT INTO TokenStates (id, name) VALUES ('Empty', 'Уничтоженная фишка'), "
     "('Half', 'Частичные потери'), ('Strong', 'Полная боеспособность')"},
};

constexpr SqlText::Template kCreateHexes =
    "CREATE TABLE Hexes (id INTEGER PRIMARY KEY, is_road BOOLEAN DEFAULT False, "
    "fort TEXT REFERENCES FortTypes (id) ON DELETE RESTRICT ON UPDATE RESTRICT, "
    "reinforcement TEXT REFERENCES Sides (id) ON DELETE RESTRICT ON UPDATE RESTRICT, "
    "honor INTEGER, "
    "owner TEXT DEFAULT None REFERENCES Sides (id) ON DELETE RESTRICT ON UPDATE RESTRICT)";

// Values are stored as text whatever they mean: the turn is '1' and a score is '0', so readers
// have to convert them.
constexpr SqlText::Template kCreateGame =
    "CREATE TABLE Game (key TEXT PRIMARY KEY NOT NULL, value TEXT)";

// Every column of Tokens, in table order, with one bound parameter each.
constexpr int kTokenColumns = 18;

// The scenario's pieces as the parameters of one multi-row insert, row after row.
DbParams TokenParams() {
    // The list is flat: piece k, counted from 0, takes positions 18*k to 18*k+17. With two pieces
    // it holds 36 values, and the second piece's id is at index 18.
    DbParams params;
    for (const ScenarioToken& t : Scenario::Tokens()) {
        // The order here must match the column list in InsertTokens, since values are bound by
        // position alone. Swapping two entries would still run but store them in each other's
        // columns. A new column needs a change here, in kTokenColumns, and in the names,
        // placeholders and question marks of InsertTokens.
        const DbValue row[kTokenColumns] = {
            t.id,
            Name(t.side),
            Name(t.type),
            t.dist,
            t.is_6,
            t.force,
            t.force_min,
            t.force_b,
            t.force_b_min,
            t.star,
            t.start_position,
            t.position,
            Name(TokenState::Strong),
            nullptr,  // selected
            0,        // was_move
            0,        // was_attack
            0,        // was_defense
            t.info ? DbValue(t.info) : DbValue(),
        };
        params.insert(params.end(), std::begin(row), std::end(row));
    }
    return params;
}

// Builds the insert text for `rowCount` pieces by repeating a group of 18 question marks. The
// count must equal the number of rows TokenParams flattens: 3 pieces give 3 groups and 54
// parameters. CreateEmptyDB takes both from Scenario::Tokens().
SqlText InsertTokens(std::size_t rowCount) {
    return SqlText::Fill(
        "INSERT INTO {0} ({1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}, "
        "{14}, {15}, {16}, {17}, {18}) VALUES {19}",
        {Tb::Tokens,
         T::id,
         T::side,
         T::type,
         T::dist,
         T::is_6,
         T::force,
         T::force_min,
         T::force_b,
         T::force_b_min,
         T::star,
         T::start_position,
         T::position,
         T::state,
         T::selected,
         T::was_move,
         T::was_attack,
         T::was_defense,
         T::info,
         SqlText::Repeat("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", ", ",
                         rowCount)});
}

// The scenario's new match, made once per process in memory: every new match file is a copy of
// it, which costs a copy of its pages instead of parsing and running every statement anew.
class ScenarioImage {
  public:
    // The function-local static is built on the first call, and C++ makes other threads that
    // arrive meanwhile wait until it is complete. That first call pays for the full statement run;
    // later ones just return the reference.
    static ScenarioImage& Get() {
        static ScenarioImage image;
        return image;
    }
    // Puts the image into `target` (any thread).
    void CopyTo(DbConnection& target) {
        // The one connection inside data_ is the source for callers on different threads, so the
        // lock lets a single copy read from it at a time.
        std::lock_guard lock(mutex_);
        target.CopyFrom(data_.Con());
    }
    // Whether `file` holds nothing but tables of a match (or nothing): a copy then loses nothing
    // that CreateEmptyDB would have kept.
    bool Replaces(DbConnection& file) const {
        // No lock is needed: tables_ is filled in the constructor and not changed afterwards, and
        // the query runs on the caller's connection. A file without objects skips the loop and
        // counts as replaceable.
        for (const std::string& name : Objects(file)) {
            if (!tables_.contains(name)) return false;
        }
        return true;
    }

  private:
    ScenarioImage()
        : data_(std::make_unique<DbConnection>(":memory:", DbOpenMode::ReadWriteCreate), {}) {
        // CreateEmptyDB throws on an empty host name, so a dash stands in. It must be
        // CreateEmptyDB and not CreateFromScenario, which would call Get() again while the image
        // is still being constructed.
        data_.CreateEmptyDB("", "-");  // the names are set in each copy
        for (std::string& name : Objects(data_.Con())) tables_.insert(std::move(name));
    }
    // The tables, views and triggers of `con` (indexes go with their tables).
    static std::vector<std::string> Objects(DbConnection& con) {
        // Views and triggers are listed on purpose: a file with a view of its own then fails the
        // check in Replaces, although its tables may all be known.
        std::vector<std::string> names;
        DbQuery q = con.Query("SELECT name FROM sqlite_master WHERE type != 'index'");
        while (q.Next()) names.push_back(q.Text(0));
        return names;
    }

    std::mutex mutex_;
    Data data_;
    std::set<std::string> tables_;  // of the image
};

}  // namespace

// Fills the match file with the scenario's starting position and the given host values. Throws
// DataError for an empty `hostName` before anything is touched.
void Data::CreateFromScenario(const std::string& DBHost, const std::string& hostName) {
    if (hostName.empty()) throw DataError("Пустое имя хоста");
    // With a foreign object in the file the statements are run instead, as they drop only the
    // match's own tables and leave the rest alone.
    if (!ScenarioImage::Get().Replaces(*con_)) return CreateEmptyDB(DBHost, hostName);
    // The names go in before the copy reaches the file, so that it takes one step there.
    DbConnection staging(":memory:", DbOpenMode::ReadWriteCreate);
    // The staging database belongs to this call alone, so the names can be changed in it without
    // the lock and without altering the shared image.
    ScenarioImage::Get().CopyTo(staging);
    const SqlText setParam =
        SqlText::Fill("UPDATE {0} SET {1} = ?1 WHERE {2} = ?2", {Tb::Game, G::value, G::key});
    // An UPDATE is enough because the image already has a row for both keys. The parameters go
    // value first, key second, to match ?1 and ?2.
    staging.Execute(setParam, {DBHost, Name(GameParams::DBHost)});
    staging.Execute(setParam, {hostName, Name(GameParams::HostName)});
    // Both caches describe the content that is about to be replaced, so they are dropped before
    // the copy.
    ForgetHexScores();
    ForgetTurnMarks();
    con_->CopyFrom(staging);
}

// Recreates the match tables by running the statements one after another. Objects of other names
// in the file survive, and CreateFromScenario relies on this for its fallback.
void Data::CreateEmptyDB(const std::string& DBHost, const std::string& hostName) {
    if (hostName.empty()) throw DataError("Пустое имя хоста");
    Begin();
    con_->SetUserVersion(DB_VERSION);
    CreateInsertIntoHexesDB();

    con_->Execute(SqlText::Fill("DROP TABLE IF EXISTS {0}", {Tb::Game}));
    con_->Execute(SqlText::Literal(kCreateGame));
    // The two host values come from outside and are bound as ?1 and ?2; the others are fixed and
    // written into the text. A new match starts at turn 1 with snow, phase 0 and both scores at 0.
    // SetParam only updates rows, so a key left out here could not be set later.
    con_->Execute(
        SqlText::Fill("INSERT INTO {0} ({1}, {2}) VALUES ({3}, ?1), ({4}, '1'), ({5}, '0'), "
                      "({6}, '0'), ({7}, '0'), ({8}, {9}), ({10}, '1'), ({11}, ?2), ({12}, '')",
                      {Tb::Game, G::key, G::value, Q(GameParams::DBHost), Q(GameParams::ActiveSide),
                       Q(GameParams::Phase), Q(GameParams::ScoreRKKA), Q(GameParams::ScoreGermany),
                       Q(GameParams::Weather), Q(Weather::Snow), Q(GameParams::Turn),
                       Q(GameParams::HostName), Q(GameParams::ClientName)}),
        {DBHost, hostName});

    for (const SeedTable& table : kSeedTables) {
        con_->Execute(SqlText::Literal(table.drop));
        con_->Execute(SqlText::Literal(table.create));
        con_->Execute(SqlText::Literal(table.clear));
        if (!table.seed.Text().empty()) {
            con_->Execute(SqlText::Literal(table.seed));
        } else {
            con_->Execute(InsertTokens(Scenario::Tokens().size()), TokenParams());
        }
    }
    OrderLog::Create(*con_);
    End();
}

// Rebuilds Hexes from the scenario. Cached hex scores are forgotten first, since the rows they
// were computed from are dropped.
void Data::CreateInsertIntoHexesDB() {
    ForgetHexScores();
    con_->Execute(SqlText::Fill("DROP TABLE IF EXISTS {0}", {Tb::Hexes}));
    con_->Execute(SqlText::Literal(kCreateHexes));
    std::vector<SqlText> rows;
    for (const ScenarioHex& h : Scenario::Hexes()) {
        // One hex becomes one group of values: a road hex 5 with a fort, no reinforcement side,
        // honor 2 and owner RKKA gives (5, 1, 'Fort', 'None', 2, 'RKKA'). The groups are then
        // joined by commas so that a single INSERT writes the whole map.
        rows.push_back(SqlText::Fill(
            "({0}, {1}, {2}, {3}, {4}, {5})",
            {h.id, h.is_road ? 1 : 0, Q(h.fort), Q(h.reinforcement), h.honor, Q(h.owner)}));
    }
    con_->Execute(SqlText::Fill("INSERT INTO {0} ({1}, {2}, {3}, {4}, {5}, {6}) VALUES {7}",
                                {Tb::Hexes, H::id, H::is_road, H::fort, H::reinforcement, H::honor,
                                 H::owner, SqlText::Join(rows, ", ")}));
}

}  // namespace talver
