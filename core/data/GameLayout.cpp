/*
 * Describes a database's schema as plain values and names the first point where two such
 * descriptions differ. Read collects the schema objects, sorted by name, with their columns and
 * the rows of the lookup tables. Own applies the same Read to a new game built in memory, and
 * OwnAt trims that result to suit an older layout. DifferenceFrom then compares object by object,
 * relying on the sort order for its searches, and compares the lookup rows last.
 */
#include "core/data/GameLayout.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/data/Data.h"
#include "core/data/OrderLog.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace {

// The tables whose rows never change: every game holds the same ones.
constexpr const char* kLookupTables[] = {"ForceTypes", "FortTypes", "Sides", "TokenStates"};

// One statement text with runs of blanks made one, no blank beside a bracket or comma and the
// letters in lower case, so that the same declaration typed differently reads the same.
std::string EvenOut(const std::string& sql) {
    // "CREATE TABLE Game ( key TEXT , value TEXT )" becomes "create table game(key text,value
    // text)". A blank is only remembered until the next character arrives, so blanks at the end of
    // the statement vanish.
    std::string out;
    bool blank = false;
    for (const char c : sql) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        const bool tight = c == '(' || c == ')' || c == ',';
        const bool afterTight = !out.empty() && (out.back() == '(' || out.back() == ',');
        if (blank && !out.empty() && !tight && !afterTight) out += ' ';
        blank = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::vector<GameLayout::Column> ReadColumns(DbConnection& con, const std::string& table) {
    std::vector<GameLayout::Column> columns;
    // table_xinfo also lists hidden and generated columns, which table_info leaves out.
    DbQuery q = con.Query(
        "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1) "
        "ORDER BY cid",
        {table});
    while (q.Next()) {
        // The parts are joined in a fixed order, giving for example "TEXT NOT NULL PRIMARY KEY 1",
        // where the number is the column's place in the key. Letter case is kept here, unlike in
        // the statement text.
        std::string decl = q.Text(1);
        if (q.Int(2)) decl += " NOT NULL";
        if (!q.IsNull(3)) decl += " DEFAULT " + q.Text(3);
        if (q.Int(4)) decl += " PRIMARY KEY " + std::to_string(q.Int(4));
        if (q.Int(5)) decl += " HIDDEN " + std::to_string(q.Int(5));
        columns.push_back({q.Text(0), decl});
    }
    return columns;
}

std::string TypeWord(const std::string& type) {
    if (type == "table") return "таблица";
    if (type == "index") return "индекс";
    if (type == "trigger") return "триггер";
    if (type == "view") return "представление";
    return type;
}

std::string Quote(const std::string& name) {
    return "«" + name + "»";
}

}  // namespace

GameLayout GameLayout::Read(DbConnection& con) {
    GameLayout layout;
    // Find searches by halves with the byte-wise order of std::string, which is also SQLite's
    // default order for text. Another ORDER BY or collation would make it miss objects.
    DbQuery q = con.Query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    while (q.Next()) {
        layout.objects_.push_back({q.Text(0), q.Text(1), q.Text(2), EvenOut(q.Text(3)), {}});
    }
    for (Object& object : layout.objects_) {
        // A virtual table is not read: its module (perhaps none here) would answer.
        const bool plain = object.sql.rfind("create table", 0) == 0;
        // The prefix test counts on EvenOut having lowered the letters. A virtual table begins
        // with "create virtual table" and keeps an empty column list.
        if (object.type == "table" && plain) object.columns = ReadColumns(con, object.name);
    }
    for (const char* table : kLookupTables) {
        const Object* object = layout.Find(table);
        // A view bearing a lookup table's name is not queried, as that would run its definition.
        // DifferenceFrom reports such an object, or a missing one, before it reaches the rows.
        if (!object || object->type != "table") continue;
        Rows lookup{table, {}};
        // There is no ORDER BY, so the same rows stored in another order count as a difference.
        DbQuery rows = con.Query(std::string("SELECT * FROM \"") + table + "\"");
        while (rows.Next()) {
            std::vector<DbValue> row;
            for (int i = 0; i < rows.ColumnCount(); ++i) row.push_back(rows.Value(i));
            lookup.rows.push_back(std::move(row));
        }
        layout.lookups_.push_back(std::move(lookup));
    }
    return layout;
}

const GameLayout& GameLayout::Own() {
    // Read once into plain values; the connection is gone before any caller sees the layout,
    // so threads may share it.
    static const GameLayout own = [] {
        Data data(std::make_unique<DbConnection>(":memory:", DbOpenMode::ReadWriteCreate),
                  DataContext{});
        // Rows that this writes to other tables do not matter: Read takes rows from the lookup
        // tables only.
        data.CreateEmptyDB("own", "own");
        return Read(data.Con());
    }();
    return own;
}

GameLayout GameLayout::OwnAt(int version) {
    GameLayout layout = Own();
    if (version >= 12) return layout;
    // Matching on the owning table rather than the name removes the log's indexes along with it.
    // The rest keeps its order, which Find needs.
    std::erase_if(layout.objects_, [](const Object& o) { return o.table == OrderLog::TABLE; });
    return layout;
}

const GameLayout::Object* GameLayout::Find(const std::string& name) const {
    // lower_bound gives the first name not less than the one sought, so equality must still be
    // tested. Names are compared with their case: "game" does not find "Game". The pointer holds
    // only while objects_ is unchanged.
    const auto it =
        std::lower_bound(objects_.begin(), objects_.end(), name,
                         [](const Object& o, const std::string& n) { return o.name < n; });
    return it != objects_.end() && it->name == name ? &*it : nullptr;
}

std::optional<std::string> GameLayout::DifferenceFrom(const GameLayout& own) const {
    // Extra objects are looked for first, so an added trigger is reported ahead of any altered
    // table.
    for (const Object& object : objects_) {
        if (!own.Find(object.name))
            return "лишний объект схемы: " + TypeWord(object.type) + " " + Quote(object.name);
    }
    for (const Object& expected : own.objects_) {
        const Object* object = Find(expected.name);
        if (!object)
            return "нет объекта схемы: " + TypeWord(expected.type) + " " + Quote(expected.name);
        if (object->type != expected.type || object->table != expected.table) {
            return Quote(object->name) + ": " + TypeWord(object->type) + " таблицы " +
                   Quote(object->table) + " вместо: " + TypeWord(expected.type) + " таблицы " +
                   Quote(expected.table);
        }
        // Columns come before the whole statement because their message is more exact. The
        // statement comparison then catches what the column list does not show, such as a CHECK
        // clause.
        if (auto column = ColumnDifference(*object, expected)) return column;
        if (object->sql != expected.sql)
            return "объявление не то, что пишет эта программа: " + TypeWord(object->type) + " " +
                   Quote(object->name);
    }
    // Both lists follow kLookupTables, and the objects are known to match by now, so the same
    // index means the same table.
    for (std::size_t i = 0; i < own.lookups_.size(); ++i) {
        if (i >= lookups_.size() || lookups_[i].rows != own.lookups_[i].rows)
            return "в таблице " + Quote(own.lookups_[i].table) + " не те строки";
    }
    return std::nullopt;
}

// Takes three passes: missing or differently declared columns, extra ones, then the order. For an
// index both lists are empty and nothing is reported.
std::optional<std::string> GameLayout::ColumnDifference(const Object& mine, const Object& own) {
    const std::string& table = own.name;
    for (const Column& column : own.columns) {
        const auto it = std::find_if(mine.columns.begin(), mine.columns.end(),
                                     [&](const Column& c) { return c.name == column.name; });
        if (it == mine.columns.end())
            return "в таблице " + Quote(table) + " нет столбца " + Quote(column.name);
        if (it->declaration != column.declaration) {
            return "столбец " + Quote(table + "." + column.name) + " объявлен как «" +
                   it->declaration + "» вместо «" + column.declaration + "»";
        }
    }
    for (const Column& column : mine.columns) {
        const bool known = std::any_of(own.columns.begin(), own.columns.end(),
                                       [&](const Column& c) { return c.name == column.name; });
        if (!known) return "лишний столбец " + Quote(table + "." + column.name);
    }
    // Both sides now hold the same names, and a table cannot repeat a column name, so the lists
    // are equally long and i fits both.
    for (std::size_t i = 0; i < own.columns.size(); ++i) {
        if (mine.columns[i].name != own.columns[i].name)
            return "столбцы таблицы " + Quote(table) + " идут в другом порядке";
    }
    return std::nullopt;
}

}  // namespace talver
