#include "core/game/BattleTexts.h"

namespace talver {

std::string BattleTexts::Piece(int token, std::string_view tail) {
    return Cat("Фишка <color=#c25a5a>", token, "</color> ", tail);
}

std::string_view BattleTexts::LossWord(TokenState after) {
    return after == TokenState::Half ? "понесла потери" : "уничтожена";
}

std::string BattleTexts::Loss(int token, TokenState after) {
    return Piece(token, Cat(LossWord(after), "."));
}

}  // namespace talver
