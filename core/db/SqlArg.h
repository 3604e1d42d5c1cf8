#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/db/SqlText.h"

namespace talver {

// An enumeration whose members have names (Name(value) is found by argument-dependent lookup).
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { Name(e) } -> std::convertible_to<std::string_view>;
};

// One value put into a statement template: an integer as a bound parameter ("?"), an
// enumeration member's name as is (a table or column name), a member's name in single quotes (a
// stored value), the SQL truth value of a bool, or a statement built earlier with its
// parameters.
class SqlArg {
  public:
    SqlArg(int value) : text_("?"), params_{DbValue(value)} {}
    template <NamedEnum E>
    SqlArg(E member) : text_(CheckedName(member)) {}
    SqlArg(const SqlText& sql) : text_(sql.Text()), params_(sql.Params()) {}
    // Other arithmetic types (bool, char, int64, double) have no implicit text.
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, int>) SqlArg(T)
    = delete;

    // 'Name' of the member: how Side, ForceType and TokenState values are stored.
    template <NamedEnum E>
    static SqlArg Quoted(E member) {
        return SqlArg("'" + CheckedName(member) + "'");
    }
    // TRUE or FALSE.
    static SqlArg Truth(bool value) { return SqlArg(std::string(value ? "TRUE" : "FALSE")); }

    const std::string& Text() const { return text_; }
    // The values of the parameters in Text(), in order.
    const DbParams& Params() const { return params_; }

  private:
    explicit SqlArg(std::string text) : text_(std::move(text)) {}

    // The member's name; DataError for a value outside the enumeration.
    template <NamedEnum E>
    static std::string CheckedName(E member) {
        const std::string_view name = Name(member);
        if (name.empty()) ThrowUnnamed(static_cast<long long>(member));
        return std::string(name);
    }
    [[noreturn]] static void ThrowUnnamed(long long value);

    std::string text_;
    DbParams params_;
};

}  // namespace talver
