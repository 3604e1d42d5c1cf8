/*
 * Tries the order types of AllOrders in turn until one owns the message id, then decodes the
 * message as that type and issues it. A std::exception from decoding or issuing becomes the
 * returned reason.
 */
#include "core/game/LoggedOrder.h"

#include <exception>

#include "core/game/Exchange.h"
#include "core/game/OrderWire.h"
#include "core/game/Orders.h"
#include "net/codec/MessageReader.h"

namespace talver {

namespace {

template <class O>
bool TryIssue(Exchange& exchange, net::MessageReader& in, uint32_t id) {
    if (id != O::Info.toAllId && id != O::Info.toHostId) return false;
    exchange.Issue(DecodeOrder<O>(in));
    return true;
}

template <class... O>
bool IssueOf(OrderTable<O...>, Exchange& exchange, net::MessageReader& in, uint32_t id) {
    // The fold stops at the first type that returns true, so one message is issued at most once.
    return (TryIssue<O>(exchange, in, id) || ...);
}

}  // namespace

std::optional<std::string> LoggedOrder::Reissue(Exchange& exchange,
                                                std::span<const uint8_t> message) {
    try {
        net::MessageReader in(message);
        if (!IssueOf(AllOrders{}, exchange, in, in.Id())) {
            return "неизвестный приказ " + std::to_string(in.Id());
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::nullopt;
}

}  // namespace talver
