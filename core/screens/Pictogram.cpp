/*
 * Fills a picture cell in a double or a single form. Both forms check their states before the
 * first write, so a throw leaves the cell unchanged.
 */
#include "core/screens/Pictogram.h"

#include "core/screens/ScreenError.h"

namespace talver {

namespace {

std::string Picture(int token, bool isHalf) {
    return std::to_string(token) + (isHalf ? "h" : "");
}

// The state's name; its number when it has none.
std::string StateText(TokenState state) {
    const std::string_view name = Name(state);
    return name.empty() ? std::to_string(static_cast<int32_t>(state)) : std::string(name);
}

[[noreturn]] void BadState(TokenState state, int token) {
    throw ScreenError("Ошибочное значение состояния: " + StateText(state) + " у фишки " +
                      std::to_string(token) + ".");
}

}  // namespace

void Pictogram::Set(int token, TokenState stateBefore, TokenState stateAfter, bool isEscape) {
    if (stateBefore != TokenState::Half && stateBefore != TokenState::Strong) {
        BadState(stateBefore, token);
    }
    // The name lookup doubles as the validity check: a value without a name is refused here.
    if (Name(stateAfter).empty()) BadState(stateAfter, token);

    escape.Show(isEscape);
    leftToken.sprite = Picture(token, stateBefore == TokenState::Half);
    // Every state but Strong takes the "h" picture, Empty included: token 12 ending Empty shows
    // "12h" together with the cross.
    rightToken.sprite = Picture(token, stateAfter != TokenState::Strong);
    cross.Show(stateAfter == TokenState::Empty);
    arrow.Show(true);
    leftToken.Show(true);
    rightToken.Show(true);
}

// Writes the left picture only; arrow, right picture, cross and escape mark keep their visibility.
void Pictogram::Set(int token, const std::string& state) {
    if (state != "Strong" && state != "Half") {
        throw ScreenError("Ошибочное значение состояния: " + state);
    }
    leftToken.sprite = Picture(token, state == "Half");
    leftToken.Show(true);
}

}  // namespace talver
