#pragma once
// Follows the battle prepared on a device and gives its odds line ("odds ...") whenever the
// odds change: once an attack is chosen, and again as pieces are ticked or aircraft placed.

#include <optional>
#include <string>

namespace talver {
class Game;
}

namespace talver::cli {

class OddsWatch {
  public:
    // The odds line of the battle prepared now if it differs from the last one given;
    // nullopt when nothing changed or nothing is prepared.
    std::optional<std::string> Next(Game& game);

  private:
    std::string last_;
};

}  // namespace talver::cli
