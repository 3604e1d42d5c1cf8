// Storing before telling: an order given here is sent only once this device has stored it, and
// is kept undoable until the other device's digest shows that it stored it too. A device that
// cannot write tells the other; the orders the other has not stored are undone where they were
// given, and the match pauses on both devices at the last order both files hold, to be
// continued from the saved games once there is room again.
#include <string>

#include "core/db/DataError.h"
#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/platform/INetworkLayer.h"
#include "net/channel/LogLine.h"

namespace talver {

namespace {

const char* const NO_ROOM_HERE =
    "Нет места для сохранения партии на этом устройстве. Партия приостановлена: освободите место "
    "и продолжите её из сохранённых партий.";
const char* const CANNOT_WRITE_HERE =
    "Партию не удаётся сохранить на этом устройстве. Партия приостановлена: её можно продолжить "
    "из сохранённых партий.";
const char* const NO_ROOM_THERE =
    "На устройстве второго игрока нет места для сохранения партии. Партия приостановлена: её "
    "можно продолжить из сохранённых партий.";
const char* const CANNOT_WRITE_THERE =
    "Второе устройство не смогло сохранить партию. Партия приостановлена: её можно продолжить из "
    "сохранённых партий.";

}  // namespace

void Exchange::CannotStore(uint32_t id, const DataError& e, const std::string& notice) {
    if (game_.IsPaused()) return;
    paused_ = true;
    game_.LogError(std::string("Партия не сохранена на этом устройстве: ") + e.what());
    Issue(StoreFailedMessage{static_cast<int>(id), e.NoRoom(), e.what()});
    if (!notice.empty()) return game_.PauseMatch(notice);
    game_.PauseMatch(e.NoRoom() ? NO_ROOM_HERE : CANNOT_WRITE_HERE);
}

void Exchange::KeepUnconfirmed(const MatchDigest::Point& point, OrderUndo undo) {
    unconfirmed_.push_back({point, std::move(undo)});
}

void Exchange::Confirm(const MatchDigest::Point& theirs) {
    if (unconfirmed_.empty() || theirs.epoch != digest_.Epoch()) return;
    while (!unconfirmed_.empty()) {
        const MatchDigest::Point& mine = unconfirmed_.front().point;
        if (mine.hostOrders > theirs.hostOrders || mine.clientOrders > theirs.clientOrders) break;
        unconfirmed_.pop_front();
    }
    if (unconfirmed_.empty()) game_.HeldReport.Release();
}

void Exchange::UndoUnconfirmed() {
    game_.HeldReport.Drop();
    if (unconfirmed_.empty() || !game_.Data) return;
    const size_t count = unconfirmed_.size();
    try {
        // The newest first, so that each finds its rows as it left them.
        for (auto it = unconfirmed_.rbegin(); it != unconfirmed_.rend(); ++it) {
            DbChangeRecorder::Undo(game_.Data->Con(), it->undo.changes);
        }
        unconfirmed_.front().undo.before.Restore();
        game_.HostLog("Отменены приказы, которые второе устройство не сохранило: " +
                      std::to_string(count) + ".");
    } catch (const std::exception& e) {
        game_.LogError(std::string("Приказы, не сохранённые вторым устройством, не отменены: ") +
                       e.what());
    }
    unconfirmed_.clear();
}

void Exchange::OnOtherCannotStore(const StoreFailedMessage& message) {
    if (game_.IsPaused()) return;
    const auto it = legs_.find(static_cast<uint32_t>(message.id));
    const std::string name =
        it != legs_.end() ? orders_[it->second.order].name : std::to_string(message.id);
    game_.LogError("Другое устройство не смогло сохранить " + name + ": " +
                   net::EscapeControls(message.why));
    UndoUnconfirmed();
    paused_ = true;
    game_.PauseMatch(message.noRoom ? NO_ROOM_THERE : CANNOT_WRITE_THERE);
}

}  // namespace talver
