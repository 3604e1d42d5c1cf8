#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/DbQuery.h"

namespace talver {

// One property of a row record and the result column that fills it.
template <class Row>
struct RowField {
    std::string_view name;  // matched against result column names ignoring ASCII case
    void (*assign)(Row& row, const DbQuery& query, int column);
};

// Provide for each row record: `static constexpr RowField<Row> fields[] = {...};`, each
// entry made with RowFieldOf<&Row::Member>("Member").
template <class Row>
struct RowColumns;

namespace rowmapper {

template <class>
struct MemberOf;
template <class R, class V>
struct MemberOf<V R::*> {
    using Row = R;
};

// NULL reads as 0 into an int, as the empty text into a text and as nullopt into an optional.
inline void Assign(int& out, const DbQuery& q, int i) {
    out = static_cast<int>(q.Int(i));
}
inline void Assign(std::string& out, const DbQuery& q, int i) {
    out = q.Text(i);
}
inline void Assign(std::optional<int>& out, const DbQuery& q, int i) {
    if (q.IsNull(i)) {
        out.reset();
    } else {
        out = static_cast<int>(q.Int(i));
    }
}

inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal ignoring ASCII case.
inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace rowmapper

template <auto Member>
constexpr RowField<typename rowmapper::MemberOf<decltype(Member)>::Row> RowFieldOf(
    std::string_view name) {
    using Row = typename rowmapper::MemberOf<decltype(Member)>::Row;
    return {name, [](Row& row, const DbQuery& q, int i) { rowmapper::Assign(row.*Member, q, i); }};
}

// Fills row records from the current row of a query. A result column fills the property whose
// name equals the column name ignoring case; columns without a property are ignored; properties
// without a column keep their initial value.
template <class Row>
class RowMapper {
  public:
    explicit RowMapper(const DbQuery& query) {
        for (int i = 0; i < query.ColumnCount(); ++i) {
            const std::string column = query.ColumnName(i);
            for (const auto& field : RowColumns<Row>::fields) {
                if (rowmapper::SameName(field.name, column)) {
                    targets_.push_back({i, field.assign});
                    break;
                }
            }
        }
    }

    Row Read(const DbQuery& query) const {
        Row row{};
        for (const Target& target : targets_) target.assign(row, query, target.column);
        return row;
    }

  private:
    struct Target {
        int column;
        void (*assign)(Row&, const DbQuery&, int);
    };

    std::vector<Target> targets_;
};

}  // namespace talver
