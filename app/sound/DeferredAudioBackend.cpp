/*
 * Queues calls per channel while real_ is null and forwards them once Open has set it. The five
 * playback methods each pack their arguments into a Call for Keep, which either stores it or hands
 * it to Send, the one place where a Call becomes a call on the real back end. Length bypasses the
 * queue.
 */
#include "app/sound/DeferredAudioBackend.h"

#include <cstddef>

namespace talver {

DeferredAudioBackend::DeferredAudioBackend(LengthOf length) : length_(std::move(length)) {}

void DeferredAudioBackend::Open(AudioBackend& real) {
    if (real_) return;
    // Set before the replay, since Send calls through real_. The replay goes channel by channel,
    // so order holds within a channel but not between channels.
    real_ = &real;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        for (const Call& call : kept_[i]) Send(static_cast<Channel>(i), call);
        kept_[i].clear();
    }
}

void DeferredAudioBackend::Play(Channel channel, const std::string& clip, bool loop) {
    Keep(channel, {Call::Kind::Play, clip, loop});
}

void DeferredAudioBackend::Cue(Channel channel, const std::string& clip) {
    Keep(channel, {Call::Kind::Cue, clip});
}

void DeferredAudioBackend::Pause(Channel channel) {
    Keep(channel, {Call::Kind::Pause, {}});
}

void DeferredAudioBackend::Resume(Channel channel) {
    Keep(channel, {Call::Kind::Resume, {}});
}

void DeferredAudioBackend::Stop(Channel channel) {
    Keep(channel, {Call::Kind::Stop, {}});
}

std::optional<double> DeferredAudioBackend::Length(const std::string& clip) const {
    // An empty function would throw when called, so it yields nullopt instead.
    return length_ ? length_(clip) : std::nullopt;
}

void DeferredAudioBackend::Keep(Channel channel, Call call) {
    if (real_) {
        Send(channel, call);
        return;
    }
    std::vector<Call>& calls = kept_[static_cast<std::size_t>(channel)];
    const bool fresh = call.kind == Call::Kind::Play || call.kind == Call::Kind::Cue ||
                       call.kind == Call::Kind::Stop;
    // Play a, Pause, Play b leaves only Play b; a Pause after that is appended, so the replay
    // starts b and then pauses it. A Stop also clears the queue but is itself kept.
    if (fresh) calls.clear();
    calls.push_back(std::move(call));
}

void DeferredAudioBackend::Send(Channel channel, const Call& call) {
    switch (call.kind) {
        case Call::Kind::Play:
            real_->Play(channel, call.clip, call.loop);
            break;
        case Call::Kind::Cue:
            real_->Cue(channel, call.clip);
            break;
        case Call::Kind::Pause:
            real_->Pause(channel);
            break;
        case Call::Kind::Resume:
            real_->Resume(channel);
            break;
        case Call::Kind::Stop:
            real_->Stop(channel);
            break;
    }
}

}  // namespace talver
