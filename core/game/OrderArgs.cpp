/*
 * Turns order parameters into a message and back, both ways driven by a list of field kinds.
 * Read() and Write() walk that list in order and hand each field to ReadOne() or WriteOne(), whose
 * cases must mirror each other. A side out of range raises DecodeError, while values that do not
 * fit their kinds are a logic_error of the calling code.
 */
#include "core/game/OrderArgs.h"

#include <stdexcept>

#include "net/codec/DecodeError.h"
#include "net/codec/MessageReader.h"
#include "net/codec/MessageWriter.h"

namespace talver {

using net::MessageReader;
using net::MessageWriter;

namespace {

OrderArgs::Value ReadOne(MessageReader& in, OrderField kind) {
    switch (kind) {
        case OrderField::Int:
            return in.ReadInt();
        case OrderField::Bool:
            return in.ReadBool();
        case OrderField::Side: {
            const int32_t value = in.ReadSide();
            // Checked before the cast, so no number outside 0 to 2 becomes a Side.
            if (value < 0 || value > 2)
                throw net::DecodeError("неизвестная сторона " + std::to_string(value));
            return static_cast<Side>(value);
        }
        case OrderField::Ints: {
            auto values = in.ReadIntArray();
            // A null array stays distinct from an empty one: it becomes an IntArray without a
            // value, which WriteOne() sends as null again.
            if (!values) return IntArray{};
            return IntArray(std::vector<int>(values->begin(), values->end()));
        }
        case OrderField::Float:
            return in.ReadFloat();
        case OrderField::Vector2: {
            const auto v = in.ReadVector2();
            return Vector2{v.x, v.y};
        }
        case OrderField::Text:
            return in.ReadString();
        case OrderField::Bytes:
            return in.ReadByteArray();
    }
    throw std::logic_error("unknown order field kind");
}

void WriteOne(MessageWriter& out, OrderField kind, const OrderArgs::Value& value) {
    switch (kind) {
        // Here and in the cases below std::get throws bad_variant_access when the value holds
        // another type; Write() turns that into a logic_error.
        case OrderField::Int:
            return out.WriteInt(std::get<int>(value));
        case OrderField::Bool:
            return out.WriteBool(std::get<bool>(value));
        case OrderField::Side:
            return out.WriteSide(static_cast<int32_t>(std::get<Side>(value)));
        case OrderField::Ints: {
            const IntArray& values = std::get<IntArray>(value);
            if (!values) return out.WriteIntArray(std::nullopt);
            return out.WriteIntArray(std::vector<int32_t>(values->begin(), values->end()));
        }
        case OrderField::Float:
            return out.WriteFloat(std::get<float>(value));
        case OrderField::Vector2: {
            const Vector2 v = std::get<Vector2>(value);
            return out.WriteVector2(v.x, v.y);
        }
        case OrderField::Text:
            return out.WriteString(std::get<std::optional<std::string>>(value));
        case OrderField::Bytes:
            return out.WriteByteArray(std::get<std::optional<std::vector<uint8_t>>>(value));
    }
    throw std::logic_error("unknown order field kind");
}

}  // namespace

OrderArgs OrderArgs::Read(MessageReader& in, std::span<const OrderField> kinds) {
    OrderArgs args;
    args.values_.reserve(kinds.size());
    for (OrderField kind : kinds) args.values_.push_back(ReadOne(in, kind));
    in.ExpectEnd();
    return args;
}

void OrderArgs::Write(MessageWriter& out, std::span<const OrderField> kinds) const {
    // A wrong count is found before anything is written; a wrong kind only at its own field, when
    // the earlier fields are already in the message.
    if (kinds.size() != values_.size()) throw std::logic_error("order arguments do not match");
    try {
        for (size_t i = 0; i < kinds.size(); ++i) WriteOne(out, kinds[i], values_[i]);
    } catch (const std::bad_variant_access&) {
        throw std::logic_error("order argument of another kind");
    }
}

std::string OrderArgs::Text(size_t i) const {
    // A null string and an empty one both come back as "". An index past the end or a field of
    // another kind still throws.
    return std::get<std::optional<std::string>>(values_.at(i)).value_or("");
}

std::vector<uint8_t> OrderArgs::Bytes(size_t i) const {
    return std::get<std::optional<std::vector<uint8_t>>>(values_.at(i))
        .value_or(std::vector<uint8_t>{});
}

}  // namespace talver
