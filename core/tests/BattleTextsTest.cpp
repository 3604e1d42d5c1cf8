// The piece a battle report line names, read back from the line as the report types it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/game/BattleTexts.h"

namespace talver {
namespace {

TEST(BattleTextsTest, NamedPieceReadsTheNumberOfAPieceLineOnceItIsTypedWhole) {
    const std::string loss = BattleTexts::Loss(203, TokenState::Half);
    const struct {
        std::string line;
        std::optional<int> piece;
    } cases[] = {
        {BattleTexts::Piece(215, "отступает."), 215},
        {loss, 203},
        {BattleTexts::Piece(7, ""), 7},
        {loss.substr(0, loss.find("</color>")), std::nullopt},  // the number still typing
        {"Фишка <color=#c25a5a></color> отступает.", std::nullopt},
        {"Фишка <color=#c25a5a>2x3</color> отступает.", std::nullopt},
        {"Фишка <color=#c25a5a>12345678901</color> отступает.", std::nullopt},
        {"Фишка 215 отступает.", std::nullopt},
        {"<color=#c25a5a>Наземный бой:</color>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BattleTexts::NamedPiece(c.line), c.piece) << c.line;
}

}  // namespace
}  // namespace talver
