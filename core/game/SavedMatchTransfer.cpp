#include "core/game/SavedMatchTransfer.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "core/data/ReceivedGameFile.h"
#include "core/db/DataError.h"
#include "core/db/DbFileLock.h"
#include "core/db/DbJournal.h"
#include "core/game/Game.h"
#include "core/platform/DataFolder.h"
#include "core/platform/INetworkLayer.h"

namespace talver {

namespace {
constexpr const char* RECEIVED_PART = "second.db.part";
// Free bytes below which a failed write is taken for a full device (blocks, the folder entry).
constexpr size_t NO_ROOM_MARGIN = 64 * 1024;
}  // namespace

std::optional<SavedMatchTransfer::Parts> SavedMatchTransfer::Split(const std::string& name) {
    std::vector<uint8_t> file;
    try {
        // The file is sent as one file: a write-ahead log is taken into it first.
        const std::string path = game_.Platform().Folder.FullPath(name + ".db");
        const bool open = game_.Data && game_.Data->Path() == path;
        if (open) {
            DbJournal::ToOneFile(game_.Data->Con());
        } else {
            const DbFileLock claim(path);  // a match another program plays is not sent
            DbJournal::JoinClosedFile(path);
            // What the client would refuse is not sent: the host's own start would fail too.
            if (auto problem = VerifyReceivedGameFile(path)) throw RulesError(*problem);
        }
        file = game_.Platform().Folder.ReadAll(name + ".db");
        if (open) DbJournal::HoldForPlay(game_.Data->Con());
    } catch (const std::exception& e) {
        game_.LogError(std::string("сохранённая партия не отправлена: ") + e.what());
        game_.View->LobbyNotice(std::string("Не удалось открыть партию: ") + e.what());
        Refuse(e.what());
        return std::nullopt;
    }
    const size_t first = std::min(file.size(), FIRST_PART);
    return Parts{std::vector<uint8_t>(file.begin(), file.begin() + first),
                 std::vector<uint8_t>(file.begin() + first, file.end())};
}

void SavedMatchTransfer::OpenSent(const std::string& name) {
    DataFolder& folder = game_.Platform().Folder;
    game_.PrepareState(name, folder.Path() + name + ".db", true, "", "");
}

void SavedMatchTransfer::ReceiveFirst(const std::vector<uint8_t>& bytes) {
    // A journal left beside an earlier part belongs to another file.
    DbJournal::RemoveBeside(game_.Platform().Folder.FullPath(RECEIVED_PART));
    WritePart(bytes, false);
}

void SavedMatchTransfer::WritePart(const std::vector<uint8_t>& bytes, bool append) {
    DataFolder& folder = game_.Platform().Folder;
    try {
        if (append) {
            folder.Append(RECEIVED_PART, bytes);
        } else {
            folder.WriteAll(RECEIVED_PART, bytes);
        }
    } catch (const std::exception& e) {
        // Nothing of a file that could not be written whole stays behind.
        try {
            folder.Delete(RECEIVED_PART);
        } catch (const std::exception&) {
        }
        std::error_code ec;
        const auto space = std::filesystem::space(folder.Path(), ec);
        const bool noRoom = !ec && space.available < bytes.size() + NO_ROOM_MARGIN;
        throw DataError(std::string("файл партии не записан: ") + e.what(),
                        noRoom ? SQLITE_FULL : SQLITE_IOERR);
    }
}

void SavedMatchTransfer::ReceiveSecond(const std::string& name, const std::vector<uint8_t>& bytes) {
    (void)name;  // the client keeps its received match as "second"
    DataFolder& folder = game_.Platform().Folder;
    if (!folder.Exists(RECEIVED_PART)) throw RulesError("первая часть файла партии не получена");
    WritePart(bytes, true);
    const std::string part = folder.FullPath(RECEIVED_PART);
    if (auto problem = VerifyReceivedGameFile(part)) {
        folder.Delete(RECEIVED_PART);
        // A player waiting in the lobby is told, instead of waiting for a match that never starts.
        if (!game_.View->IsMatchShown()) {
            game_.View->LobbyNotice("Сохранённая партия не получена: файл повреждён.");
        }
        Refuse(*problem);
        throw RulesError("полученный файл партии отклонён: " + *problem);
    }
    // The match played so far is closed first: the received file replaces it whole, and a
    // journal of the old file is never applied to it. When the replacement fails the old file
    // is still there, whole, and opens again.
    const bool hadMatch = game_.Data != nullptr;
    game_.Data.reset();
    const std::string path = folder.FullPath("second.db");
    try {
        DbJournal::ReplaceClosedFile(part, path);
    } catch (const std::exception& e) {
        folder.Delete(RECEIVED_PART);
        if (hadMatch) {
            game_.PrepareState("second", path, true, "", "");
        } else {
            game_.View->LobbyNotice(std::string("Не удалось открыть партию: ") + e.what());
            Refuse(e.what());
        }
        throw RulesError(std::string("полученный файл партии не сохранён: ") + e.what());
    }
    game_.PrepareState("second", path, true, "", "");
}

void SavedMatchTransfer::Refuse(const std::string& reason) {
    refused_ = reason;
    if (!game_.View->IsMatchShown()) game_.Platform().Net.Shutdown();
}

}  // namespace talver
