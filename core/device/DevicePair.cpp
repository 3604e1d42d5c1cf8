/*
 * Runs a host and a client against each other on one virtual clock. Start brings both into the
 * same match, first copying a saved file into the host's folder when one is to be continued. After
 * that Advance and Settle step the pair through Frame, which moves the clock, delivers messages
 * and ticks both devices.
 */
#include "core/device/DevicePair.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/db/DbJournal.h"
#include "core/game/Token.h"

namespace talver {

namespace fs = std::filesystem;

// Picks the date out by position: "202304050903070" gives "05.04.2023 09:03:07", and the last
// digit is the side. Digits alone do not make a date, so Game::DbStem has to accept the text too.
std::optional<std::string> DateOfStem(const std::string& stem) {
    if (stem.size() != 15) return std::nullopt;
    for (char c : stem) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    const std::string text = stem.substr(6, 2) + "." + stem.substr(4, 2) + "." + stem.substr(0, 4) +
                             " " + stem.substr(8, 2) + ":" + stem.substr(10, 2) + ":" +
                             stem.substr(12, 2);
    if (!Game::DbStem(text, stem[14] == '0')) return std::nullopt;
    return text;
}

DevicePair::DevicePair(PairOptions options) : options_(std::move(options)) {
    // The link reads nowMs_ through the callback, so time in it moves only with Frame. It must
    // exist before the devices, which are built on its two ends.
    link_ = std::make_unique<InMemoryLink>([this] { return nowMs_; }, hostLog_, clientLog_,
                                           options_.latencyMs);
    hostParts_ = std::make_unique<HeadlessPlatform>(options_.dataDir + "/host");
    clientParts_ = std::make_unique<HeadlessPlatform>(options_.dataDir + "/client");
    // Seed 1 gives the devices 3 and 4, seed 2 gives 5 and 6, so neighbouring pair seeds share no
    // generator seed.
    host_ =
        std::make_unique<Device>(hostParts_->For(link_->Host(), hostLog_, options_.seed * 2 + 1));
    client_ = std::make_unique<Device>(
        clientParts_->For(link_->Client(), clientLog_, options_.seed * 2 + 2));
}

DevicePair::~DevicePair() = default;

Device& DevicePair::BySide(Side side) {
    // Comparing the two truth values covers both sides: the host is chosen when it plays the Red
    // Army and that side is asked for, or when neither holds.
    return (side == Side::RKKA) == host_->game.IsRKKA_OnPC ? *host_ : *client_;
}

void DevicePair::CopyContinueFile(std::string& dateText) {
    const fs::path source(*options_.continueFile);
    const std::string stem = source.stem().string();
    const auto date = DateOfStem(stem);
    if (!date) {
        throw std::runtime_error(
            "Имя сохранённой партии должно быть датой с цифрой стороны "
            "(например 202304050903070.db): " +
            source.string());
    }
    // A log or a cut-off save's journal beside the file goes with it; the source is not written.
    const std::string name = stem + ".db";
    const std::string target = host_->folder.FullPath(name);
    // Only a copy made here is removed again: never the file given, nor one already there.
    std::error_code ec;
    // The name is noted before copying, so a copy that fails halfway is still removed by the
    // handler below.
    if (!fs::exists(target, ec)) continueCopy_ = name;
    try {
        DbJournal::CopyClosedFile(source.string(), target);
    } catch (...) {
        RemoveContinueCopy();
        throw;
    }
    // The file name's side digit overrides the caller's option. Start reads the option after this
    // call, so the copy has to come first.
    options_.hostIsRKKA = stem.back() == '0';
    dateText = *date;
}

void DevicePair::RemoveContinueCopy() {
    if (!continueCopy_) return;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        host_->folder.Delete(*continueCopy_ + suffix);
    continueCopy_.reset();
}

void DevicePair::Start() {
    std::string date = options_.date;
    const bool isContinue = options_.continueFile.has_value();
    if (isContinue) CopyContinueFile(date);
    for (Device* d : {host_.get(), client_.get()}) {
        d->game.StartUp();
        d->game.IsRKKA_PlayerOnHost = options_.hostIsRKKA;
    }
    host_->screenName.inputField.SetText(options_.hostName);
    client_->screenName.inputField.SetText(options_.clientName);
    host_->game.StartLobby(options_.hostName);
    client_->game.StartLobby(options_.clientName);

    host_->net.StartHost();
    client_->net.StartClient();
    const std::string hostName = isContinue ? "" : options_.hostName;
    host_->game.PrepareDB(true, isContinue, date, hostName);
    // A saved match the host could not open leaves nothing of it behind.
    if (!host_->game.Data) RemoveContinueCopy();
    client_->game.PrepareDB(false, isContinue, date, hostName);
    Settle();
}

void DevicePair::Frame() {
    nowMs_ += FRAME_SECONDS * 1000.0;
    link_->Pump();
    host_->Tick(FRAME_SECONDS);
    client_->Tick(FRAME_SECONDS);
}

void DevicePair::Advance(double ms) {
    // The tiny margin keeps rounding in the summed clock from costing an extra frame. Time passes
    // in whole frames: 20 ms runs two, about 33.3 ms.
    const double end = nowMs_ + ms - 1e-6;
    while (nowMs_ < end) Frame();
}

bool DevicePair::Busy() const {
    if (!link_->Idle()) return true;
    for (const Device* d : {host_.get(), client_.get()}) {
        if (d->screenMain.AnyPieceWalks()) return true;
        // Timers count only when the game object owns them; those of other owners do not keep the
        // pair busy.
        if (d->frames.HasTimersOf(&d->game)) return true;
    }
    return false;
}

bool DevicePair::Settle(double maxMs) {
    const double end = nowMs_ + maxMs;
    // At least one frame runs even when nothing is pending, which gives input made just before a
    // chance to take effect.
    do {
        Frame();
    } while (Busy() && nowMs_ < end);
    return !Busy();
}

}  // namespace talver
