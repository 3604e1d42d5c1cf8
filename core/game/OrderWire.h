#pragma once
// The wire form of an order: the fields its struct's `Wire` lists (Orders.h), in that order,
// written to and read from a message. Reading checks the form (every field present and well
// formed, a known side, nothing left over) and raises net::DecodeError otherwise; reading past
// the end never happens. An absent array or text reads as an empty one; fields are always
// written present.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "net/codec/MessageReader.h"
#include "net/codec/MessageWriter.h"

namespace talver {

// The wire kinds of order fields.
enum class OrderField { Int, Bool, Side, Ints, Float, Vector2, Text, Bytes };

namespace order_wire {

void Write(net::MessageWriter& out, int value);
void Write(net::MessageWriter& out, bool value);
void Write(net::MessageWriter& out, Side value);
void Write(net::MessageWriter& out, const std::vector<int>& values);
void Write(net::MessageWriter& out, float value);
void Write(net::MessageWriter& out, Vector2 value);
void Write(net::MessageWriter& out, const std::string& text);
void Write(net::MessageWriter& out, const std::vector<uint8_t>& bytes);

void Read(net::MessageReader& in, int& value);
void Read(net::MessageReader& in, bool& value);
void Read(net::MessageReader& in, Side& value);
void Read(net::MessageReader& in, std::vector<int>& values);
void Read(net::MessageReader& in, float& value);
void Read(net::MessageReader& in, Vector2& value);
void Read(net::MessageReader& in, std::string& text);
void Read(net::MessageReader& in, std::vector<uint8_t>& bytes);

constexpr OrderField KindOf(const int&) {
    return OrderField::Int;
}
constexpr OrderField KindOf(const bool&) {
    return OrderField::Bool;
}
constexpr OrderField KindOf(const Side&) {
    return OrderField::Side;
}
constexpr OrderField KindOf(const std::vector<int>&) {
    return OrderField::Ints;
}
constexpr OrderField KindOf(const float&) {
    return OrderField::Float;
}
constexpr OrderField KindOf(const Vector2&) {
    return OrderField::Vector2;
}
constexpr OrderField KindOf(const std::string&) {
    return OrderField::Text;
}
constexpr OrderField KindOf(const std::vector<uint8_t>&) {
    return OrderField::Bytes;
}

}  // namespace order_wire

// The message `id` carrying `order`.
template <class O>
std::vector<uint8_t> EncodeOrder(const O& order, uint32_t id) {
    net::MessageWriter out(id);
    std::apply([&out](const auto&... field) { (order_wire::Write(out, field), ...); },
               O::Wire(order));
    return std::move(out).Finish();
}

// The order in the rest of a message whose identifier `in` has read.
template <class O>
O DecodeOrder(net::MessageReader& in) {
    O order;
    std::apply([&in](auto&... field) { (order_wire::Read(in, field), ...); }, O::Wire(order));
    in.ExpectEnd();
    return order;
}

// The kinds of an order's fields, in wire order.
template <class O>
std::vector<OrderField> FieldKinds() {
    const O order{};
    return std::apply(
        [](const auto&... field) { return std::vector<OrderField>{order_wire::KindOf(field)...}; },
        O::Wire(order));
}

}  // namespace talver
