// Desync detection and repair: after every settled order each device sends the digest of its
// match; where the two differ at a point both passed, the host sends its file as it sends a
// saved match, the client checks it and takes it, and both resume at the stored phase.
#include <filesystem>

#include "core/db/DataError.h"
#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/game/GameView.h"
#include "core/platform/INetworkLayer.h"

namespace talver {

void Exchange::MatchOpened() {
    playsOnline_ = net_.IsRunning();
    paused_ = false;
    // The orders of the file before are the host's to keep; a client's gave way to its file.
    unconfirmed_.clear();
    if (net_.IsRunning() && net_.IsServer()) {
        game_.HeldReport.Release();
    } else {
        game_.HeldReport.Drop();
    }
    if (game_.Data) digest_.Begin(epoch_, game_.Data->ContentDigest());
}

bool Exchange::LeftMatch() const {
    return playsOnline_ && (!net_.IsRunning() || game_.HasQuit());
}

std::optional<MatchDigest::Point> Exchange::Settle(const Origin& origin) {
    if (!net_.IsRunning() || !game_.Data) return std::nullopt;
    const bool host = net_.IsServer();
    const bool byHost = origin.remote ? !host : host;
    try {
        const MatchDigest::Point point = digest_.Settled(byHost, game_.Data->ContentDigest());
        SendDigest(point);
        if (digest_.Differed()) OnSplit();
        return point;
    } catch (const std::exception& e) {
        game_.LogError(std::string("Сверка партий: ") + e.what());
    }
    return std::nullopt;
}

void Exchange::SendDigest(const MatchDigest::Point& point) {
    Issue(MatchDigestMessage{point});
}

void Exchange::OnDigest(const MatchDigest::Point& theirs) {
    if (!game_.Data) return;
    Confirm(theirs);
    const bool host = net_.IsServer();
    // The client's first digest after it took the file: the repair has arrived.
    const bool answer = host && awaitingRepair_ && theirs.epoch == digest_.Epoch() &&
                        theirs.hostOrders == 0 && theirs.clientOrders == 0;
    const bool differs = digest_.Differs(theirs);
    if (answer) {
        awaitingRepair_ = false;
        if (!differs) {
            repairAttempts_ = 0;
            game_.HostLog("Партии снова совпадают.");
            TellRepaired();
        }
    }
    if (differs) OnSplit();
}

void Exchange::OnSplit() {
    if (!net_.IsServer()) {
        game_.HostLog("Партия разошлась с партией хоста: ожидается файл партии хоста.");
        return;
    }
    if (awaitingRepair_) return;
    if (repairAttempts_ >= MAX_REPAIR_ATTEMPTS) {
        if (repairAttempts_++ == MAX_REPAIR_ATTEMPTS)
            game_.LogError("Партии разошлись, и восстановить их не удалось.");
        return;
    }
    ++repairAttempts_;
    ++repairs_;
    awaitingRepair_ = true;
    game_.HostLog("Партии разошлись: хост отправляет свой файл партии (восстановление " +
                  std::to_string(repairs_) + ").");
    SendDB(std::filesystem::path(game_.FullDBName).stem().string());
}

void Exchange::FileNotTaken(uint32_t id, bool hadMatch, const std::exception& e) {
    const auto* data = dynamic_cast<const DataError*>(&e);
    const bool cannotWrite = data != nullptr && data->CannotWrite();
    // A file refused as broken leaves the match as it was (SavedMatchTransfer::Refuse); the
    // host tries again.
    if (!cannotWrite) return;
    if (hadMatch)
        game_.LogError(std::string("Партия не восстановлена по файлу хоста: ") + e.what());
    std::string notice;
    if (hadMatch) {
        notice =
            cannotWrite && data->NoRoom()
                ? "Не удалось восстановить партию по файлу хоста: на этом устройстве нет места "
                  "для сохранения партии. Партия приостановлена."
                : "Не удалось восстановить партию по файлу хоста. Партия приостановлена.";
    } else if (!data->NoRoom()) {
        notice = "Сохранённая партия не получена: её не удалось записать на этом устройстве.";
    } else {
        notice = "Сохранённая партия не получена: на этом устройстве нет места для её сохранения.";
    }
    CannotStore(id, *data, notice);
}

void Exchange::AfterFileTaken(bool hadMatch) {
    if (!game_.Data) return;
    const MatchDigest::Point point = digest_.Begin(epoch_, game_.Data->ContentDigest());
    if (hadMatch) {
        ++repairs_;
        game_.HostLog("Партия восстановлена по файлу хоста (восстановление " +
                      std::to_string(repairs_) + ").");
    }
    SendDigest(point);
}

void Exchange::TellRepaired() {
    const std::string text = "Устройства разошлись; партия восстановлена по файлу хоста (ход " +
                             std::to_string(game_.Turn) + ").";
    game_.HostLog(text);
    if (game_.View) game_.View->Notice(text);
}

}  // namespace talver
