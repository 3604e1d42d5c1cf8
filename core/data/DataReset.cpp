#include "core/data/Data.h"
#include "core/data/DataSqlNames.h"

namespace talver {

using namespace datasql;

// Each bulk update touches only the rows it changes: a row written with the values it holds
// costs as much as a changed one, and the comparison of the devices re-reads every row written.

void Data::ResetAllTokenSelect() {
    Write(SqlText::Fill("UPDATE {0} SET {1} = NULL WHERE {1} IS NOT NULL",
                        {Tb::Tokens, T::selected}));
}

void Data::ResetAllTokenMoves() {
    ForgetTurnMarks();
    Write(
        SqlText::Fill("UPDATE {0} SET {1} = 0, {2} = 0, {3} = 0 "
                      "WHERE {1} IS NOT 0 OR {2} IS NOT 0 OR {3} IS NOT 0",
                      {Tb::Tokens, T::was_move, T::was_attack, T::was_defense}));
}

void Data::ResetAllAvia() {
    Write(SqlText::Fill(
        "UPDATE {0} SET {1} = NULL WHERE {2} IN ({3}, {4}, {5}) AND {1} IS NOT NULL",
        {Tb::Tokens, T::position, T::type, Q(ForceType::B), Q(ForceType::F), Q(ForceType::S)}));
}

void Data::ResetAllAvia(Side side) {
    Write(
        SqlText::Fill("UPDATE {0} SET {1} = NULL WHERE {2} IN ({3}, {4}, {5}) AND {6} = {7} "
                      "AND {1} IS NOT NULL",
                      {Tb::Tokens, T::position, T::type, Q(ForceType::B), Q(ForceType::F),
                       Q(ForceType::S), T::side, Q(side)}));
}

void Data::ResetAllFighters(Side side) {
    Write(SqlText::Fill("UPDATE {0} SET {1} = NULL WHERE {2} IN (SELECT {2} FROM ( {3} ))",
                        {Tb::Tokens, T::position, T::id, AviaGroup(side, true)}));
}

}  // namespace talver
