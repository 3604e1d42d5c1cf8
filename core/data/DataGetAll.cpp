/*
 * Reads lists of pieces and hexes from the match database for the rules of combat, air and
 * reinforcement. Most methods fill numbered placeholders with column names and quoted values, then
 * let ReadRows turn the result into records. GetAllTurnMarks differs: it keeps its result in
 * memory and reads again only after a change. Several filters depend on how `selected` is encoded:
 * NULL means not selected, and a negative number is a selection that has been switched off.
 */
#include "core/data/Data.h"
#include "core/data/DataSqlNames.h"
#include "core/data/RecordColumns.h"

namespace talver {

using namespace datasql;

// Picks infantry, cavalry and tanks whose `selected` is from 0 to 6. A NULL fails both
// comparisons, and a switched-off piece holding -3 fails the first, so neither is returned.
std::vector<TokensInfo> Data::GetAllGroundSelected(Side side) {
    return con_->ReadRows<TokensInfo>(
        SqlText::Fill("SELECT {0}, {1} FROM {2} WHERE {3} = {4} AND {5} >= 0 AND {5} <= 6 "
                      "AND {6} IN ({7}, {8}, {9})",
                      {T::id, T::state, Tb::Tokens, T::side, Q(side), T::selected, T::type,
                       Q(ForceType::I), Q(ForceType::C), Q(ForceType::T)}));
}

std::vector<TokensInfo> Data::GetAllAviaInBattle(Side side, bool isFigherOnly) {
    return con_->ReadRows<TokensInfo>(AviaGroup(side, isFigherOnly));
}

// Joins Tokens with itself on the position: `b` is a piece of type S or B, and `t` is a piece of
// the other side on the same hex. Pieces without a position drop out, because NULL equals nothing
// in SQL. The force is force_b for a Strong bomber and force_b_min for one in another state. GROUP
// BY leaves one row per hex, so with several possible pairs there the hex still yields just one.
std::vector<BomberPair> Data::GetAllBomberPair() {
    return con_->ReadRows<BomberPair>(SqlText::Fill(
        "SELECT t.{0} AS hex, t.{1} AS goal, b.{1} AS bomber, t.{2} AS goal_type, "
        "t.{3} AS goal_star, t.{4} AS goal_state, b.{4} AS bomber_state, "
        "IIF(b.{4} = {5}, b.{6}, b.{7}) AS force, {8} "
        "FROM {9} AS t JOIN {9} AS b ON t.{0} = b.{0} AND t.{1} != b.{1} "
        "JOIN {10} ON t.{0} = {10}.{11} WHERE b.{2} IN ({12}, {13}) AND t.{14} != b.{14} "
        "GROUP BY t.{0}",
        {T::position, T::id, T::type, T::star, T::state, Q(TokenState::Strong), T::force_b,
         T::force_b_min, H::fort, Tb::Tokens, Tb::Hexes, H::id, Q(ForceType::S), Q(ForceType::B),
         T::side}));
}

// Finds aircraft that can still be placed: not destroyed, not on the map, and with neither attack
// nor defense ticked this turn. The position in the result is therefore NULL in each row.
std::vector<TokensInfo> Data::GetAllAvia(Side side) {
    return con_->ReadRows<TokensInfo>(SqlText::Fill(
        "SELECT {0}, {1}, {2}, {3} FROM {4} WHERE {5} = {6} AND {2} IN ({7}, {8}, {9}) "
        "AND {3} != {10} AND {1} IS NULL AND {11} = 0 AND {12} = 0",
        {T::id, T::position, T::type, T::state, Tb::Tokens, T::side, Q(side), Q(ForceType::B),
         Q(ForceType::F), Q(ForceType::S), Q(TokenState::Empty), T::was_attack, T::was_defense}));
}

const std::unordered_map<int, TokenTurnMarks>& Data::GetAllTurnMarks() {
    // The cache is valid only while the change counter still has the value noted at the last read;
    // ForgetTurnMarks drops it explicitly. The returned reference points into the cache, so it
    // must not be kept across a write or a later call that reads again.
    if (turnMarks_ && turnMarksAt_ == TotalChanges()) return *turnMarks_;
    turnMarks_.reset();  // a failed read below keeps nothing
    std::unordered_map<int, TokenTurnMarks> marks;
    DbQuery q = con_->Query(SqlText::Fill(
        "SELECT {0}, {1}, CASE WHEN {2} THEN 1 ELSE 0 END, CASE WHEN {3} THEN 1 ELSE 0 END "
        "FROM {4}",
        {T::id, T::state, T::was_attack, T::was_defense, Tb::Tokens}));
    while (q.Next()) {
        // A NULL mark arrives here as 0, because the CASE in the query sends everything that is
        // not true to its ELSE branch.
        marks[static_cast<int>(q.Int(0))] = {ParseOrZero<TokenState>(q.Text(1)), q.Int(2) != 0,
                                             q.Int(3) != 0};
    }
    // Noted only after the rows are read, together with storing the map, so that the counter and
    // the map belong to each other.
    turnMarksAt_ = TotalChanges();
    return turnMarks_.emplace(std::move(marks));
}

// Sorting by absolute value keeps a switched-off piece in its place: 1, -2, 3 come out in that
// order, where a plain sort would put -2 first.
std::vector<TokensSelected> Data::GetAllSelected() {
    return con_->ReadRows<TokensSelected>(
        SqlText::Fill("SELECT {0}, {1} FROM {2} WHERE {1} IS NOT NULL ORDER BY abs({1})",
                      {T::id, T::selected, Tb::Tokens}));
}

// The test `!= 0` lets negative values through, so artillery that is switched off is listed too,
// while 0 and NULL are left out.
std::vector<TokensSelected> Data::GetArtTokensForDefender(Side side) {
    return con_->ReadRows<TokensSelected>(SqlText::Fill(
        "SELECT {0}, {1} FROM {2} WHERE {3} = {4} AND {5} = {6} AND {1} != 0",
        {T::id, T::selected, Tb::Tokens, T::side, Q(side), T::type, Q(ForceType::A)}));
}

std::vector<HexesInfo> Data::GetAllHexesInfo() {
    return con_->ReadRows<HexesInfo>(
        SqlText::Fill("SELECT {0}, {1}, {2}, {3}, {4} FROM {5}",
                      {H::id, H::is_road, H::fort, H::reinforcement, H::honor, Tb::Hexes}));
}

std::vector<TokensInfo> Data::GetAllTokensInfo() {
    return con_->ReadRows<TokensInfo>(SqlText::Fill(
        "SELECT {0}, {1}, {2}, {3}, {4}, {5}, {6} FROM {7}",
        {T::id, T::position, T::dist, T::type, T::state, T::was_move, T::was_attack, Tb::Tokens}));
}

// Gives the side's reinforcement hexes on which no piece of either side stands. The inner
// condition ties the position to the hex and thereby removes NULL positions; without it, a single
// piece off the map would make NOT IN yield NULL and the list would come back empty.
std::vector<HexesInfo> Data::GetAllRegenHexes(Side side) {
    return con_->ReadRows<HexesInfo>(
        SqlText::Fill("SELECT {0} FROM {1} WHERE {2} = {3} AND {0} NOT IN "
                      "(SELECT {4} FROM {5} WHERE {4} = {1}.{0})",
                      {H::id, Tb::Hexes, H::reinforcement, Q(side), T::position, Tb::Tokens}));
}

std::vector<TokensInfo> Data::GetAll_6() {
    return con_->ReadRows<TokensInfo>(
        SqlText::Fill("SELECT {0}, {1}, {2}, {3} FROM {4} WHERE {5} = 1",
                      {T::id, T::start_position, T::type, T::dist, Tb::Tokens, T::is_6}));
}

// Offers full-strength ground pieces that have neither a starting nor a current position and cost
// at most `score` stars.
std::vector<TokensInfo> Data::GetAllRegen(Side side, int score) {
    return con_->ReadRows<TokensInfo>(SqlText::Fill(
        "SELECT {0}, {1}, {2} FROM {3} WHERE {4} IS NULL AND {5} IS NULL AND {6} = {7} "
        "AND {2} <= {8} AND {1} IN ({9}, {10}, {11}, {12}) AND {13} = {14}",
        {T::id, T::type, T::star, Tb::Tokens, T::start_position, T::position, T::state,
         Q(TokenState::Strong), score, Q(ForceType::A), Q(ForceType::C), Q(ForceType::I),
         Q(ForceType::T), T::side, Q(side)}));
}

// Narrows the choice to replacements for one given piece: at least `star` and at most `score`
// stars. For cavalry with star 2 and score 3 it returns cavalry and tanks of 2 or 3 stars. If
// `star` exceeds `score`, nothing matches.
std::vector<TokensInfo> Data::GetAllRegen(Side side, ForceType forceType, int star, int score) {
    // Cavalry and infantry may be replenished by tanks as well.
    const SqlText types =
        forceType == ForceType::C   ? SqlText::Fill("{0}, {1}", {Q(ForceType::C), Q(ForceType::T)})
        : forceType == ForceType::I ? SqlText::Fill("{0}, {1}", {Q(ForceType::I), Q(ForceType::T)})
                                    : SqlText::Fill("{0}", {Q(forceType)});
    return con_->ReadRows<TokensInfo>(SqlText::Fill(
        "SELECT {0}, {1}, {2} FROM {3} WHERE {4} IS NULL AND {5} IS NULL AND {6} = {7} "
        "AND {2} >= {8} AND {2} <= {9} AND {1} IN ({10}) AND {11} = {12}",
        {T::id, T::type, T::star, Tb::Tokens, T::start_position, T::position, T::state,
         Q(TokenState::Strong), star, score, types, T::side, Q(side)}));
}

}  // namespace talver
