/*
 * Answers yes-or-no questions about the pieces with one SELECT each on the Tokens table and keeps
 * nothing between calls. Four of them select an id and compare it with 0, so they rely on piece
 * ids being above zero; the one on was_attack left at 0 counts rows instead.
 */
#include "core/data/Data.h"
#include "core/data/DataSqlNames.h"

namespace talver {

using namespace datasql;

namespace {

// SELECT id FROM Tokens WHERE id = <token> AND <flag>
SqlText TokenFlag(int token, T flag) {
    return SqlText::Fill("SELECT {0} FROM {1} WHERE {0} = {2} AND {3}",
                         {T::id, Tb::Tokens, token, flag});
}

}  // namespace

bool Data::IsTokenAttack(int token) {
    return con_->ReadInt(TokenFlag(token, T::was_attack)) > 0;
}

bool Data::IsTokenDefense(int token) {
    return con_->ReadInt(TokenFlag(token, T::was_defense)) > 0;
}

bool Data::IsAviaBusy(int hex) {
    return con_->ReadInt(
               SqlText::Fill("SELECT {0} FROM {1} WHERE {2} IN ({3}, {4}, {5}) AND {6} = {7}",
                             {T::id, Tb::Tokens, T::type, Q(ForceType::B), Q(ForceType::F),
                              Q(ForceType::S), T::position, hex})) > 0;
}

// The subquery counts the side's pieces of every type with a positive selected, so a second one of
// any type makes the answer false, even when an A piece is among them.
bool Data::IsArtImpact(Side side) {
    return con_->ReadInt(SqlText::Fill(
               "SELECT {0} FROM {1} WHERE {2} = {3} AND {4} > 0 AND {5} = {6} "
               "AND (SELECT Count(*) FROM {1} WHERE {4} > 0 AND {5} = {6}) = 1",
               {T::id, Tb::Tokens, T::type, Q(ForceType::A), T::selected, T::side, Q(side)})) > 0;
}

bool Data::IsMissingTokens(Side side) {
    return con_->ReadInt(SqlText::Fill(
               "SELECT Count(*) FROM {0} WHERE {1} > 0 AND {1} < 7 AND {2} = 0 AND {3} = {4}",
               {Tb::Tokens, T::selected, T::was_attack, T::side, Q(side)})) == 0;
}

}  // namespace talver
