#pragma once
// The rows of a saved game are ones this program could have written: the game parameters of
// its layout version, each present once and in range; the 372 hexes and the scenario's pieces
// with known sides, kinds, states and fortifications, positions on the map or empty, flags 0 or
// 1. Run on a file whose layout has already been compared with the program's own (GameLayout).

#include <optional>
#include <string>

namespace talver {

class DbConnection;

class GameContentCheck {
  public:
    // Glory points above this are refused; far more than ten turns can earn.
    static constexpr int MAX_SCORE = 100000;
    static constexpr int LAST_TURN = 10;

    // nullopt when the rows of the game on `con` (of layout `version`) are sound, else the first
    // fault, in words.
    static std::optional<std::string> Fault(DbConnection& con, int version);

  private:
    static std::optional<std::string> ParamsFault(DbConnection& con, int version);
    static std::optional<std::string> RowsFault(DbConnection& con);
};

}  // namespace talver
