#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace talver {

// One SQL value: bound to a statement parameter, or read from a result column. Which of the
// alternatives holds is SQLite's storage class of the value.
class DbValue {
  public:
    using Blob = std::vector<std::uint8_t>;
    using Variant = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

    DbValue() = default;  // NULL
    DbValue(std::nullptr_t) {}
    DbValue(int value) : value_(std::int64_t{value}) {}
    DbValue(std::int64_t value) : value_(value) {}
    DbValue(double value) : value_(value) {}
    DbValue(std::string value) : value_(std::move(value)) {}
    DbValue(std::string_view value) : value_(std::string(value)) {}
    DbValue(const char* value) {  // NULL for a null pointer
        if (value) value_ = std::string(value);
    }
    DbValue(std::optional<int> value) {  // NULL when empty
        if (value) value_ = std::int64_t{*value};
    }
    static DbValue FromBlob(Blob bytes) {
        DbValue v;
        v.value_ = std::move(bytes);
        return v;
    }

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    const Variant& Get() const { return value_; }

    friend bool operator==(const DbValue&, const DbValue&) = default;

  private:
    Variant value_;
};

// The parameters of one statement, bound in order to ?1, ?2, ...
using DbParams = std::vector<DbValue>;

}  // namespace talver
