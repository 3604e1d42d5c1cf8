#pragma once
// The column rule of the combat table, shared by the battle and by the odds shown before it:
// the ratio of two strengths rounded halves to even, and the shifts that terrain and weather
// give a ground battle's column.

#include "core/data/ComonTypes.h"

namespace talver::CombatColumn {

// Rounds to the nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
// Meant for ratios of strengths, which are never negative; values are held below 2^24 so the
// conversion is always defined.
int RoundHalfToEven(float value);
// The ratio of two strengths as the table reads it; defForce above 0.
int Ratio(int aggForce, int defForce);
// The ground battle's column shift of the attacked hex's terrain: City -2, Fort and Town -1.
int TerrainShift(FortTypes fort);
// The ground battle's column shift of the weather: -1 in snow and in cold.
int WeatherShift(Weather weather);

}  // namespace talver::CombatColumn
