/*
 * Turns strengths, terrain and weather into the numbers that pick a combat table column.
 */
#include "core/game/CombatColumn.h"

#include <algorithm>
#include <cmath>

namespace talver::CombatColumn {

int RoundHalfToEven(float value) {
    const float held = std::clamp(value, 0.0F, 16777216.0F);
    const float lower = std::floor(held);
    const float fraction = held - lower;
    int result = static_cast<int>(lower);
    // 7 against 2 is 3.5: the lower value 3 is odd, so it becomes 4. 5 against 2 is 2.5 and stays
    // 2.
    if (fraction > 0.5F || (fraction == 0.5F && result % 2 != 0)) ++result;
    return result;
}

int Ratio(int aggForce, int defForce) {
    // Divides as floats, since integer division would cut 7 / 4 to 1 before rounding could make it
    // 2.
    return RoundHalfToEven(static_cast<float>(aggForce) / static_cast<float>(defForce));
}

int TerrainShift(FortTypes fort) {
    switch (fort) {
        case FortTypes::City:
            return -2;
        case FortTypes::Fort:
        case FortTypes::Town:
            return -1;
        case FortTypes::None:
            break;
    }
    return 0;
}

int WeatherShift(Weather weather) {
    return weather == Weather::Snow || weather == Weather::Cold ? -1 : 0;
}

}  // namespace talver::CombatColumn
