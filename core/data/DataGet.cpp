/*
 * Answers questions about one piece, sector, hex or side, each with a statement filled from column
 * and enumeration names. The sign of the selected column matters throughout: a ticked piece holds
 * its sector as a positive number, an unticked one as a negative, and NULL means no sector.
 * AviaGroup builds the air group select that the force total, the battle list and SQLForAviaBattle
 * share. Values are read afresh on every call, except the hex scores, which GetScoreHex keeps.
 */
#include "core/data/Data.h"
#include "core/data/DataSqlNames.h"

namespace talver {

using namespace datasql;

namespace {

// SELECT <column> FROM Tokens WHERE id = <token>
SqlText TokenColumn(T column, int token) {
    return SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = {3}", {column, Tb::Tokens, T::id, token});
}

// SELECT IIF(state = 'Strong', <strong>, <reduced>) FROM Tokens WHERE id = <token>
SqlText TokenStrength(T strong, T reduced, int token) {
    // Any state other than Strong takes the reduced column, Empty as well as Half.
    return SqlText::Fill(
        "SELECT IIF({0} = {1}, {2}, {3}) FROM {4} WHERE {5} = {6}",
        {T::state, Q(TokenState::Strong), strong, reduced, Tb::Tokens, T::id, token});
}

}  // namespace

std::optional<std::string> Data::GetParam(GameParams param) {
    return con_->ReadText(SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = {3}",
                                        {G::value, Tb::Game, G::key, Q(param)}));
}

int Data::GetTokenPosition(int token) {
    return con_->ReadInt(TokenColumn(T::position, token));
}

ForceType Data::GetTokenForceType(int token) {
    // A missing piece becomes empty text here and raises no error of its own, unlike in
    // GetFortFromSector.
    return ParseOrZero<ForceType>(con_->ReadText(TokenColumn(T::type, token)).value_or(""));
}

TokenState Data::GetTokenState(int token) {
    return ParseOrZero<TokenState>(con_->ReadText(TokenColumn(T::state, token)).value_or(""));
}

int Data::GetTokenForce(int token) {
    return con_->ReadInt(TokenStrength(T::force, T::force_min, token));
}

int Data::GetBombForceValue(int token) {
    return con_->ReadInt(TokenStrength(T::force_b, T::force_b_min, token));
}

int Data::GetTokenSelected(int sector) {
    // Takes a sector and returns the piece in it. The match is exact: a piece unticked in sector 3
    // is stored as -3 and is not found by 3.
    return con_->ReadInt(SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = {3}",
                                       {T::id, Tb::Tokens, T::selected, sector}));
}

int Data::GetTokenStar(int token) {
    return con_->ReadInt(TokenColumn(T::star, token));
}

int Data::GetHexStar(int hex) {
    return con_->ReadInt(
        SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = {3}", {H::honor, Tb::Hexes, H::id, hex}));
}

int Data::GetArtTokenForInpact(Side side) {
    // GetAllGroundSelected covers sectors 0 to 6; artillery counts here from 7 up, so a piece at 6
    // or at -7 does not match.
    return con_->ReadInt(SqlText::Fill(
        "SELECT {0} FROM {1} WHERE {2} = {3} AND {4} >= 7 AND {5} = {6}",
        {T::id, Tb::Tokens, T::type, Q(ForceType::A), T::selected, T::side, Q(side)}));
}

FortTypes Data::GetFortFromSector(int sector) {
    // Goes from the sector to its piece, then to the piece's hex. With no such piece, or one off
    // the map, the inner value is NULL, the comparison matches no hex and the second message below
    // is used. Either way Fail rolls back the open transaction.
    const std::optional<std::string> text = con_->ReadText(
        SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = (SELECT {3} FROM {4} WHERE {5} = {6})",
                      {H::fort, Tb::Hexes, H::id, T::position, Tb::Tokens, T::selected, sector}));
    const std::optional<FortTypes> fort = TryParse<FortTypes>(text.value_or(""));
    if (!fort) {
        Fail(text ? "Неизвестный тип укрепления «" + *text + "» у гекса фишки сектора " +
                        std::to_string(sector)
                  : "Нет гекса фишки сектора " + std::to_string(sector));
    }
    return *fort;
}

int Data::GetArtSupportCount(Side side) {
    return con_->ReadInt(
        SqlText::Fill("SELECT COUNT(*) FROM {0} WHERE {1} = {2} AND {3} > 0 AND {4} = {5}",
                      {Tb::Tokens, T::side, Q(side), T::selected, T::type, Q(ForceType::A)}));
}

int Data::GetAviaSupportCount(Side side, Side defender) {
    // Counts pairs, not units: b is a composite unit, t another piece of its side on the same hex,
    // so one unit beside two own pieces gives 2. Unplaced pieces never pair, as NULL equals
    // nothing. For the defender, t must also be the piece in sector 0.
    SqlText sql = SqlText::Fill(
        "SELECT COUNT(*) FROM {0} AS t JOIN {0} AS b ON t.{1} = b.{1} AND t.{2} != b.{2} "
        "WHERE b.{3} = {4} AND t.{5} = b.{5} AND t.{5} = {6}",
        {Tb::Tokens, T::position, T::id, T::type, Q(ForceType::S), T::side, Q(side)});
    if (side == defender) sql = SqlText::Fill("{0} AND t.{1} = 0 ", {sql, T::selected});
    return con_->ReadInt(sql);
}

int Data::GetTotalGroundForce(Side side) {
    // Unticked pieces (negative) and those with no sector (NULL) both fail the >= 0 test. A Strong
    // piece of force 5 and a Half one of force_min 2 give 7.
    return con_->ReadInt(SqlText::Fill(
        "SELECT SUM(IIF({0} = {1}, {2}, {3})) FROM {4} WHERE {5} = {6} AND {7} >= 0 "
        "AND {8} IN ({9}, {10}, {11})",
        {T::state, Q(TokenState::Strong), T::force, T::force_min, Tb::Tokens, T::side, Q(side),
         T::selected, T::type, Q(ForceType::I), Q(ForceType::C), Q(ForceType::T)}));
}

int Data::GetTotalAviaForce(Side side, bool isFighterOnly) {
    return con_->ReadInt(
        SqlText::Fill("SELECT SUM(f) FROM ( {0} )", {AviaGroup(side, isFighterOnly)}));
}

void Data::GetScoreHex(int& scoreRKKA, int& scoreGermany) {
    if (hexScores_ && hexScoresAt_ != TotalChanges()) hexScores_.reset();  // written by hand
    if (!hexScores_) {
        // Both sums in one pass over the hexes.
        DbQuery q = con_->Query(SqlText::Fill(
            "SELECT SUM(IIF({0} = {1}, {2}, 0)), SUM(IIF({0} = {3}, {2}, 0)) FROM {4}",
            {H::owner, Q(Side::RKKA), H::honor, Q(Side::Germany), Tb::Hexes}));
        // A sum without GROUP BY always yields one row, even over an empty table, so the result of
        // Next needs no test.
        q.Next();
        hexScores_.emplace(static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)));
        hexScoresAt_ = TotalChanges();
    }
    scoreRKKA = hexScores_->first;
    scoreGermany = hexScores_->second;
}

std::string Data::SQLForAviaBattle(Side side, bool isFigherOnly) {
    return AviaGroup(side, isFigherOnly).Text();
}

// The placed aircraft of a side; with isFigherOnly those that fight in the air: fighters,
// composite units alone on their hex, and composite units on the hex of an own piece that is
// not the attacked one.
SqlText Data::AviaGroup(Side side, bool isFigherOnly) const {
    // AND binds before OR, which makes three alternatives; the outer brackets let the filter be
    // joined with AND below. The count includes the unit itself, so 1 means alone. A composite
    // unit beside an own piece in sector 3 or with no sector qualifies, beside one in sector 0
    // only it does not. The IS NULL test is needed because NULL != 0 is not true.
    const SqlText filter =
        isFigherOnly
            ? SqlText::Fill(
                  "({0} = {1} OR {0} = {2} AND (SELECT COUNT(*) FROM {3} WHERE {4} = t.{4}) = 1 "
                  "OR {0} = {2} AND {5} IN (SELECT b.{5} FROM {3} AS t JOIN {3} AS b "
                  "ON t.{4} = b.{4} AND t.{5} != b.{5} WHERE t.{6} = b.{6} AND b.{0} IN ({2}, {1}) "
                  "AND (t.{7} != 0 OR t.{7} IS NULL)))",
                  {T::type, Q(ForceType::F), Q(ForceType::S), Tb::Tokens, T::position, T::id,
                   T::side, T::selected})
            : SqlText::Fill("({0} IN ({1}, {2}, {3}))",
                            {T::type, Q(ForceType::F), Q(ForceType::S), Q(ForceType::B)});
    return SqlText::Fill(
        "SELECT {0}, {1}, IIF({2} = {3}, {4}, {5}) AS f FROM {6} AS t "
        "WHERE {1} IS NOT NULL AND {7} = {8} AND {9}",
        {T::id, T::position, T::state, Q(TokenState::Strong), T::force, T::force_min, Tb::Tokens,
         T::side, Q(side), filter});
}

}  // namespace talver
