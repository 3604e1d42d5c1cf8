/*
 * Makes one attempt at the chosen lobby step on each synced signal of the device model, until an
 * attempt succeeds or the wait runs out. Step guards, counts and reports, while TryStep checks
 * that the device is ready and presses through the hands. Once done_ is set, which Mode::None does
 * from the start, later signals return at once.
 */
#include "app/harness/LobbyAutoStart.h"

#include <cstdio>

#include "app/window/DeviceModel.h"
#include "core/device/Device.h"
#include "core/device/PlayerActions.h"

namespace talver {

namespace {

constexpr qint64 kLongestWaitMs = 60000;  // for the sign-in, or for a lobby to be listed

// The index of the first entry the lobby list shows; -1 while it shows none.
int FirstListed(const ScreenLobby& lobby) {
    for (std::size_t i = 0; i < lobby.joinButtons.size(); ++i) {
        const LobbyButton& b = lobby.joinButtons[i];
        if (b.entry.shown && b.holder.shown) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

LobbyAutoStart::LobbyAutoStart(DeviceModel& model, PlayerActions& hands, Mode mode, bool announce)
    : model_(model), hands_(hands), mode_(mode), announce_(announce), done_(mode == Mode::None) {
    waited_.start();
    connect(&model_, &DeviceModel::synced, this, &LobbyAutoStart::Step);
}

void LobbyAutoStart::Step() {
    // The flag turns away the nested signal, so a press under way is neither repeated nor counted
    // as another frame.
    if (done_ || stepping_) return;
    stepping_ = true;
    ++frames_;
    done_ = TryStep();
    stepping_ = false;
    if (done_ && announce_) {
        std::printf("bot %s frames=%llu tries=%llu\n",
                    mode_ == Mode::JoinFirst    ? "join first"
                    : mode_ == Mode::CreateRkka ? "create rkka"
                                                : "create germany",
                    static_cast<unsigned long long>(frames_),
                    static_cast<unsigned long long>(tries_));
        std::fflush(stdout);
    }
    // Looked at after the attempt, so a late success still counts, and only when a signal arrives.
    if (!done_ && waited_.elapsed() > kLongestWaitMs) {
        done_ = gaveUp_ = true;
        std::fprintf(stderr, "talver: the lobby start was given up: %s\n",
                     mode_ == Mode::JoinFirst ? "no open lobby was listed"
                                              : "the lobby could not be created");
    }
}

bool LobbyAutoStart::TryStep() {
    Device* d = model_.GetDevice();
    // Frames spent waiting here leave tries_ unchanged.
    if (!d || !d->lobby.screen.shown || !d->netConnection.IsPrepared()) return false;
    if (mode_ == Mode::JoinFirst) {
        const int first = FirstListed(d->lobby);
        if (first < 0) return false;
        ++tries_;
        return hands_.TapLobbyEntry(*d, first);
    }
    // The create panel, then its button for the side, as a player presses them.
    ++tries_;
    // The side's button is pressed only if the first press succeeded; when either fails, the next
    // frame starts again with the panel.
    return hands_.PressLobby(*d, "btnCreateShow") &&
           hands_.PressLobby(
               *d, mode_ == Mode::CreateRkka ? "btnCreateLobbyRKKA" : "btnCreateLobbyGermany");
}

}  // namespace talver
