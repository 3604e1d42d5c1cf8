#pragma once
// The report lines of a battle that name a piece, and the concatenation used for report and log
// lines ("{0}" placeholders are filled by plain concatenation, numbers in decimal).

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/data/ComonTypes.h"

namespace talver {

namespace detail {
inline void CatOne(std::string& out, std::string_view part) {
    out += part;
}
inline void CatOne(std::string& out, const char* part) {
    out += part;
}
inline void CatOne(std::string& out, const std::string& part) {
    out += part;
}
template <class T>
requires std::is_integral_v<T> &&
    (!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)void CatOne(std::string& out, T number) {
    out += std::to_string(number);
}
template <class E>
requires std::is_enum_v<E>
void CatOne(std::string& out, E value) {
    out += Name(value);
}
}  // namespace detail

// The parts one after another: texts as they are, integers in decimal, enumerations by name.
template <class... Parts>
std::string Cat(const Parts&... parts) {
    std::string out;
    (detail::CatOne(out, parts), ...);
    return out;
}

class BattleTexts {
  public:
    BattleTexts() = delete;

    // "Фишка <color=#c25a5a>{token}</color> {tail}".
    static std::string Piece(int token, std::string_view tail);
    // What a loss did to a piece: "понесла потери" when it is now Half, "уничтожена" otherwise.
    static std::string_view LossWord(TokenState after);
    // The loss line: "Фишка <color=#c25a5a>{token}</color> {LossWord}.".
    static std::string Loss(int token, TokenState after);
    // The piece a line made by Piece names, once its number is typed whole (the closing tag is
    // there); nullopt for any other line.
    static std::optional<int> NamedPiece(std::string_view line);
};

}  // namespace talver
