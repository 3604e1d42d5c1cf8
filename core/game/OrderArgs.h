#pragma once
// The parameters of one order as they travel: a list of typed values read from or written to a
// message in the order its table entry lists their kinds. Reading checks the form (every field
// present and well formed, a known side, nothing left over) and raises net::DecodeError
// otherwise; reading past the end never happens.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"

namespace talver {

namespace net {
class MessageReader;
class MessageWriter;
}  // namespace net

using IntArray = std::optional<std::vector<int>>;

// The wire kinds of order parameters.
enum class OrderField { Int, Bool, Side, Ints, Float, Vector2, Text, Bytes };

class OrderArgs {
  public:
    using Value = std::variant<int, bool, Side, IntArray, float, Vector2,
                               std::optional<std::string>, std::optional<std::vector<uint8_t>>>;

    OrderArgs() = default;
    OrderArgs(std::initializer_list<Value> values) : values_(values) {}

    // Reads the fields of `kinds` and expects the message to end after them.
    static OrderArgs Read(net::MessageReader& in, std::span<const OrderField> kinds);
    // Writes the values as `kinds`; std::logic_error when they do not match (a fault of the
    // caller, never of the input).
    void Write(net::MessageWriter& out, std::span<const OrderField> kinds) const;

    size_t Size() const { return values_.size(); }
    int Int(size_t i) const { return std::get<int>(values_.at(i)); }
    bool Bool(size_t i) const { return std::get<bool>(values_.at(i)); }
    talver::Side SideAt(size_t i) const { return std::get<talver::Side>(values_.at(i)); }
    const IntArray& Ints(size_t i) const { return std::get<IntArray>(values_.at(i)); }
    std::vector<int> IntsOrEmpty(size_t i) const { return Ints(i).value_or(std::vector<int>{}); }
    float Float(size_t i) const { return std::get<float>(values_.at(i)); }
    talver::Vector2 Vec(size_t i) const { return std::get<talver::Vector2>(values_.at(i)); }
    std::string Text(size_t i) const;
    std::vector<uint8_t> Bytes(size_t i) const;

  private:
    std::vector<Value> values_;
};

}  // namespace talver
