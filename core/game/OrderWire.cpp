/*
 * Maps each C++ type an order field can have to its codec call, with overload resolution choosing
 * the function. The Write and Read of a type form a pair and must change together, or the two ends
 * would disagree on the message.
 */
#include "core/game/OrderWire.h"

#include "net/codec/DecodeError.h"

namespace talver::order_wire {

using net::MessageReader;
using net::MessageWriter;

void Write(MessageWriter& out, int value) {
    out.WriteInt(value);
}

void Write(MessageWriter& out, bool value) {
    out.WriteBool(value);
}

void Write(MessageWriter& out, Side value) {
    out.WriteSide(static_cast<int32_t>(value));
}

void Write(MessageWriter& out, const std::vector<int>& values) {
    out.WriteIntArray(std::vector<int32_t>(values.begin(), values.end()));
}

void Write(MessageWriter& out, float value) {
    out.WriteFloat(value);
}

void Write(MessageWriter& out, Vector2 value) {
    out.WriteVector2(value.x, value.y);
}

// Pass a real std::string: a char pointer converts to bool more readily and would pick the bool
// overload.
void Write(MessageWriter& out, const std::string& text) {
    out.WriteString(text);
}

void Write(MessageWriter& out, const std::vector<uint8_t>& bytes) {
    out.WriteByteArray(bytes);
}

void Read(MessageReader& in, int& value) {
    value = in.ReadInt();
}

void Read(MessageReader& in, bool& value) {
    value = in.ReadBool();
}

void Read(MessageReader& in, Side& value) {
    const int32_t side = in.ReadSide();
    // The range is checked before the cast so that no Side holds an unknown value: 2 is accepted,
    // 3 throws.
    if (side < 0 || side > 2) throw net::DecodeError("неизвестная сторона " + std::to_string(side));
    value = static_cast<Side>(side);
}

void Read(MessageReader& in, std::vector<int>& values) {
    const auto read = in.ReadIntArray();
    // An absent array becomes an empty vector, so the order cannot tell the two apart; text and
    // bytes below are treated alike.
    values = read ? std::vector<int>(read->begin(), read->end()) : std::vector<int>{};
}

void Read(MessageReader& in, float& value) {
    value = in.ReadFloat();
}

void Read(MessageReader& in, Vector2& value) {
    const auto v = in.ReadVector2();
    value = Vector2{v.x, v.y};
}

void Read(MessageReader& in, std::string& text) {
    text = in.ReadString().value_or("");
}

void Read(MessageReader& in, std::vector<uint8_t>& bytes) {
    bytes = in.ReadByteArray().value_or(std::vector<uint8_t>{});
}

}  // namespace talver::order_wire
