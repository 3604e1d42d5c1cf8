// NetConnection: continuing a saved match, back into a relay match still waited in or through
// a continued lobby.

#include <filesystem>

#include "core/data/FinishedMatch.h"
#include "core/game/Game.h"
#include "core/platform/DataFolder.h"
#include "core/platform/INetworkLayer.h"
#include "core/platform/Log.h"
#include "core/session/ConnectionWatch.h"
#include "core/session/NetConnection.h"
#include "core/session/RelayPlaceFile.h"
#include "core/session/RelayRejoinChoice.h"

namespace talver {

namespace {
constexpr const char* kDomain = "session";
constexpr std::chrono::seconds kDefaultWindow{120};
constexpr double kPlaceDatingMs = 5000;
}  // namespace

void NetConnection::KeepPlaceDated() {
    if (frames_ && placeTouch_ == 0)
        placeTouch_ = frames_->Every(this, kPlaceDatingMs, [this] { DatePlace(); });
}

void NetConnection::DatePlace() {
    const auto& terms = net_.IsHost() ? hostTerms_ : usedTerms_;
    if (!watch_ || !watch_->Watching() || !terms || game_.MatchOver()) return;
    if (const auto stem = Game::DbStem(terms->date, terms->isRKKA_PlayerOnHost))
        RelayPlaceFile(game_.Platform().Folder, log_).Date(*stem);
}

void NetConnection::ContinueSaved(std::chrono::system_clock::time_point dt, bool isRKKA) {
    if (TryRejoinSaved(dt, isRKKA)) return;
    CreateContinueLobby(dt, isRKKA);
}

bool NetConnection::TryRejoinSaved(std::chrono::system_clock::time_point dt, bool isRKKA) {
    const std::string date = DateText(dt);
    const auto stem = Game::DbStem(date, isRKKA);
    if (!stem || !frames_) return false;
    DataFolder& folder = game_.Platform().Folder;
    if (!folder.Exists(RelayPlaceFile::Name(*stem))) return false;  // not a relay match
    const auto place = RelayPlaceFile(folder, log_).Load(*stem);
    // A client's place names the host's side too; the client keeps its copy of the match as
    // "second".
    const bool asHost = place && place->hostConnectionData.empty();
    const std::string matchFile = folder.FullPath((asHost ? *stem : std::string("second")) + ".db");
    std::error_code ec;
    const bool finished =
        std::filesystem::exists(matchFile, ec) && FinishedMatch::Read(matchFile).has_value();
    // The place is dated while the match runs; the match file is written by its opening.
    const auto age = RelayRejoinChoice::NewestAge({folder.FullPath(RelayPlaceFile::Name(*stem))});
    const auto window = watch_ ? watch_->Window() : kDefaultWindow;
    const auto wait = RelayRejoinChoice::Wait(place.has_value(), finished, age, window);
    if (!wait) {
        log_.Write(kDomain, "Партия " + *stem +
                                " не продолжается через релей (место устарело или партия "
                                "окончена): продолжение через лобби");
        return false;
    }
    log_.Write(kDomain, "Партия " + *stem + " прервана " + std::to_string(age->count()) +
                            " с назад: возвращение через релей, ожидание второго игрока до " +
                            std::to_string(wait->count()) + " с");
    if (!RelayRejoin(asHost, asHost ? isRKKA : !isRKKA, date)) return false;
    rejoinWait_ = frames_->After(this, std::chrono::duration<double, std::milli>(*wait).count(),
                                 [this, dt, isRKKA, asHost] { EndRejoinWait(dt, isRKKA, asHost); });
    return true;
}

void NetConnection::EndRejoinWait(std::chrono::system_clock::time_point dt, bool isRKKA,
                                  bool asHost) {
    rejoinWait_ = 0;
    // The host hears of its client's connection; the client of the host's terms.
    const bool heard =
        net_.PacketsHeard().heard > 0 || (asHost ? directConnected_ : !awaitingTerms_);
    if (heard) return;
    Reset();
    relayPlace_.reset();
    if (!asHost) {
        // The client's copy is not the match's file: only the host can open the match again.
        PrintError("Второй игрок не ответил через релей. Партию продолжит хост.");
        return;
    }
    log_.Write(kDomain, "Второй игрок не ответил через релей: продолжение через лобби");
    CreateContinueLobby(dt, isRKKA);
}

}  // namespace talver
