/*
 * Specializes RowColumns for four row records, giving each a compile-time table that pairs a
 * property with a result column name. DbConnection::ReadRows builds a RowMapper for the record
 * type, so a specialization has to be visible before the first use that would instantiate the
 * general template for that record.
 */
#pragma once
// Which result column fills which property of the row records (RowMapper matches the names
// ignoring case).

#include "core/data/ComonTypes.h"
#include "core/db/RowMapper.h"

namespace talver {

template <>
struct RowColumns<TokensInfo> {
    using R = TokensInfo;
    // The member pointer is checked by the compiler, so renaming a property fails here; the quoted
    // name is plain text and must be kept in step with the SQL by hand. A static constexpr member
    // is implicitly inline, so several sources may include this header.
    static constexpr RowField<R> fields[] = {
        RowFieldOf<&R::Id>("Id"),
        RowFieldOf<&R::Start_position>("Start_position"),
        RowFieldOf<&R::Position>("Position"),
        RowFieldOf<&R::Dist>("Dist"),
        RowFieldOf<&R::Type>("Type"),
        RowFieldOf<&R::State>("State"),
        RowFieldOf<&R::Star>("Star"),
        RowFieldOf<&R::Was_move>("Was_move"),
        RowFieldOf<&R::Was_attack>("Was_attack"),
    };
};

template <>
struct RowColumns<HexesInfo> {
    using R = HexesInfo;
    static constexpr RowField<R> fields[] = {
        RowFieldOf<&R::Id>("Id"),       RowFieldOf<&R::Is_Road>("Is_Road"),
        RowFieldOf<&R::Fort>("Fort"),   RowFieldOf<&R::Reinforcement>("Reinforcement"),
        RowFieldOf<&R::Honor>("Honor"),
    };
};

template <>
struct RowColumns<TokensSelected> {
    using R = TokensSelected;
    static constexpr RowField<R> fields[] = {RowFieldOf<&R::Id>("Id"),
                                             RowFieldOf<&R::Selected>("Selected")};
};

template <>
struct RowColumns<BomberPair> {
    using R = BomberPair;
    static constexpr RowField<R> fields[] = {
        RowFieldOf<&R::Hex>("Hex"),
        RowFieldOf<&R::Goal>("Goal"),
        RowFieldOf<&R::Bomber>("Bomber"),
        RowFieldOf<&R::Goal_type>("Goal_type"),
        RowFieldOf<&R::Goal_star>("Goal_star"),
        RowFieldOf<&R::Goal_state>("Goal_state"),
        RowFieldOf<&R::Bomber_state>("Bomber_state"),
        RowFieldOf<&R::Force>("Force"),
        RowFieldOf<&R::Fort>("Fort"),
    };
};

}  // namespace talver
