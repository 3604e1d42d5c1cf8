#pragma once
// The order log's entry of an order about to be applied (OrderLog): who gave it, the turn and
// the phase it is given in, its message as it travels and a battle's dice. Only the orders of
// the match that both devices apply are logged, so that both files keep the same log.

#include <optional>
#include <string>
#include <type_traits>

#include "core/data/OrderLog.h"
#include "core/game/Game.h"
#include "core/game/OrderWire.h"
#include "core/game/Orders.h"

namespace talver {

template <class O>
std::optional<OrderLog::Entry> OrderLogEntryOf(const O& order, Game& g, Side side) {
    constexpr const OrderInfo& info = O::Info;
    if (!info.counted || info.replacesMatch || info.issuerApplies != IssuerApplies::Always ||
        !g.Data) {
        return std::nullopt;
    }
    OrderLog::Entry entry;
    entry.side = side;
    // The turn and the phase as the file holds them: the memory of the device that gives an
    // order may be a step ahead of the other's.
    entry.turn = std::stoi(g.Data->GetParam(GameParams::Turn).value_or("0"));
    entry.phase = std::stoi(g.Data->GetParam(GameParams::Phase).value_or("0"));
    entry.op = info.name;
    entry.message = EncodeOrder(order, info.toAllId != 0 ? info.toAllId : info.toHostId);
    if constexpr (std::is_same_v<O, BattleOrder>) {
        for (int cube : order.cubes)
            entry.dice += (entry.dice.empty() ? "" : ",") + std::to_string(cube);
    }
    return entry;
}

}  // namespace talver
