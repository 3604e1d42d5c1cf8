/*
 * Writes single changes of a match in progress: parameters, piece state, position, selection and
 * the marks left by a battle. The methods send their updates through Write and drop the cached
 * turn marks or hex scores when they change what those caches hold. `selected` carries two facts
 * in one number: its size is the sector and a minus sign means switched off.
 */
#include "core/data/Data.h"
#include "core/data/DataSqlNames.h"

namespace talver {

using namespace datasql;

// Changes an existing row only; a key that is absent from Game is not added.
void Data::SetParam(GameParams key, const std::string& value) {
    Write(SqlText::Fill("UPDATE {0} SET {1} = ?1 WHERE {2} = ?2", {Tb::Game, G::value, G::key}),
          {value, Name(key)});
}

// A destroyed piece also leaves the map and loses its selection in the same statement, so it is
// not found on a hex afterwards. The other states leave both columns as they are.
void Data::SetTokenState(int id, TokenState value) {
    ForgetTurnMarks();
    if (value == TokenState::Empty) {
        Write(SqlText::Fill(
            "UPDATE {0} SET {1} = {2}, {3} = NULL, {4} = NULL WHERE {5} = {6}",
            {Tb::Tokens, T::state, Q(TokenState::Empty), T::position, T::selected, T::id, id}));
    } else {
        Write(SqlText::Fill("UPDATE {0} SET {1} = {2} WHERE {3} = {4}",
                            {Tb::Tokens, T::state, Q(value), T::id, id}));
    }
}

// The only place where a hex changes hands: a ground piece makes its hex its side's.
void Data::SetTokenPosition(int id, int pos, bool isAvia) {
    // Placing an aircraft sets was_move to 0, while a ground piece gets 1 and counts as moved.
    Write(SqlText::Fill("UPDATE {0} SET {1} = {2}, {3} = {4} WHERE {5} = {6}",
                        {Tb::Tokens, T::position, pos, T::was_move, isAvia ? 0 : 1, T::id, id}));
    if (isAvia) return;
    const Side side = SideOfPiece(id);
    // IS NOT also matches a NULL owner, which `!=` would skip. Entering a hex the side already
    // owns changes 0 rows, so the cached scores stay.
    const int changed =
        Write(SqlText::Fill("UPDATE {0} SET {1} = {2} WHERE {3} = {4} AND {1} IS NOT {2}",
                            {Tb::Hexes, H::owner, Q(side), H::id, pos}));
    if (changed) ForgetHexScores();  // the hex changed hands
}

void Data::SetTokenSelected(int id, std::optional<int> sector) {
    const SqlArg value = sector ? SqlArg(*sector) : SqlArg(SqlText::Literal("NULL"));
    Write(SqlText::Fill("UPDATE {0} SET {1} = {2} WHERE {3} = {4}",
                        {Tb::Tokens, T::selected, value, T::id, id}));
}

// Switches a selection on or off without losing the sector: 4 becomes -4 and later 4 again. Taking
// abs first makes a repeated call harmless. NULL stays NULL, and 0 stays 0 either way.
void Data::SetTokenSelected(int id, bool isOn) {
    Write(SqlText::Fill("UPDATE {0} SET {1} = IIF({2}, abs({1}), -abs({1})) WHERE {3} = {4}",
                        {Tb::Tokens, T::selected, SqlArg::Truth(isOn), T::id, id}));
}

// Ticks the battle marks for both sides. Selected pieces count from 0 up, which leaves out NULL
// and switched-off ones; aircraft count by being placed on the map.
void Data::SetAllTokensWasAttackAndDefense(Side aggressor, Side defender, bool isArtImpact) {
    ForgetTurnMarks();
    // Only the rows not yet ticked are written.
    constexpr SqlText::Template ticked =
        "UPDATE {0} SET {1} = 1 WHERE {2} = {3} AND {4} >= 0 AND {1} IS NOT 1";
    constexpr SqlText::Template placedAvia =
        "UPDATE {0} SET {1} = 1 WHERE {2} = {3} AND {4} IN ({5}, {6}, {7}) AND {8} IS NOT NULL "
        "AND {1} IS NOT 1";
    const auto avia = [&](T flag, Side side) {
        return SqlText::Fill(placedAvia,
                             {Tb::Tokens, flag, T::side, Q(side), T::type, Q(ForceType::F),
                              Q(ForceType::S), Q(ForceType::B), T::position});
    };
    Write(SqlText::Fill(ticked, {Tb::Tokens, T::was_attack, T::side, Q(aggressor), T::selected}));
    Write(avia(T::was_attack, aggressor));
    Write(avia(T::was_defense, defender));
    // Takes the aggressor's whole side, selected or not, so none of its pieces keeps an open move.
    Write(SqlText::Fill("UPDATE {0} SET {1} = 1 WHERE {2} = {3} AND {1} IS NOT 1",
                        {Tb::Tokens, T::was_move, T::side, Q(aggressor)}));
    if (isArtImpact) return;  // an artillery strike leaves the attacked piece free
    Write(SqlText::Fill(ticked, {Tb::Tokens, T::was_defense, T::side, Q(defender), T::selected}));
    // The defender's artillery in a sector above 0 is marked as having attacked as well: a gun
    // with selected 3 gets both marks, one with 0 only the defense mark.
    Write(SqlText::Fill(
        "UPDATE {0} SET {1} = 1 WHERE {2} = {3} AND {4} = {5} AND {6} > 0 AND {1} IS NOT 1",
        {Tb::Tokens, T::was_attack, T::side, Q(defender), T::type, Q(ForceType::A), T::selected}));
}

}  // namespace talver
