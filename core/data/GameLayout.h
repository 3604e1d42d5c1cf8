#pragma once
// The layout of a game database as this program writes it: every schema object (tables with
// their columns, indexes; a saved game holds no trigger or view) and the fixed rows of the
// lookup tables. A file from elsewhere is compared with the program's own layout before the
// program uses it, so that nothing in it runs or answers other than the program expects.

#include <optional>
#include <string>
#include <vector>

#include "core/db/DbValue.h"

namespace talver {

class DbConnection;

class GameLayout {
  public:
    // One column of a table: its name and its declaration (type, NOT NULL, default, key).
    struct Column {
        std::string name;
        std::string declaration;
    };
    // One entry of the schema table.
    struct Object {
        std::string type;  // table, index, trigger, view
        std::string name;
        std::string table;  // the table it belongs to
        std::string sql;    // its statement with blanks and letter case evened out; "" for none
        std::vector<Column> columns;  // for a table, in table order
    };
    // The rows of one lookup table, in storage order.
    struct Rows {
        std::string table;
        std::vector<std::vector<DbValue>> rows;
    };

    // The layout of the database open on `con`; DataError when its schema cannot be read.
    static GameLayout Read(DbConnection& con);
    // The layout this program writes for a new game (built once, in memory).
    static const GameLayout& Own();
    // The layout this program reads in a file of layout `version`: its own, without the order
    // log before layout 12 (the upgrade adds it).
    static GameLayout OwnAt(int version);

    // nullopt when this layout is `own`, else the first difference, in words.
    std::optional<std::string> DifferenceFrom(const GameLayout& own) const;

  private:
    const Object* Find(const std::string& name) const;
    static std::optional<std::string> ColumnDifference(const Object& mine, const Object& own);

    std::vector<Object> objects_;  // sorted by name
    std::vector<Rows> lookups_;
};

}  // namespace talver
