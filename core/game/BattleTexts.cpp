/*
 * Builds the battle report lines that name a piece and reads the number back out of them. Piece
 * and NamedPiece share the same opening and closing text, so a change to either constant keeps
 * writing and parsing in step.
 */
#include "core/game/BattleTexts.h"

namespace talver {

namespace {
constexpr std::string_view kPieceHead = "Фишка <color=#c25a5a>";
constexpr std::string_view kPieceEnd = "</color>";
}  // namespace

std::string BattleTexts::Piece(int token, std::string_view tail) {
    return Cat(kPieceHead, token, kPieceEnd, " ", tail);
}

std::string_view BattleTexts::LossWord(TokenState after) {
    return after == TokenState::Half ? "понесла потери" : "уничтожена";
}

std::string BattleTexts::Loss(int token, TokenState after) {
    return Piece(token, Cat(LossWord(after), "."));
}

std::optional<int> BattleTexts::NamedPiece(std::string_view line) {
    if (!line.starts_with(kPieceHead)) return std::nullopt;
    line.remove_prefix(kPieceHead.size());
    const std::size_t end = line.find(kPieceEnd);
    // At most nine digits pass, so the largest number, 999999999, still fits a 32-bit int.
    if (end == 0 || end == std::string_view::npos || end > 9) return std::nullopt;
    int token = 0;
    for (const char c : line.substr(0, end)) {
        if (c < '0' || c > '9') return std::nullopt;
        token = token * 10 + (c - '0');
    }
    return token;
}

}  // namespace talver
