/*
 * Checks a back end that holds audio calls until a real one is opened, using a recorder that turns
 * each call into a line of text. Before opening, calls go only to the deferred object; opening
 * replays a shortened form of them, which is compared with the expected lines. After that, calls
 * are expected to reach the recorder one for one. Clip lengths come from a function given at
 * construction, so they work without opening.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/sound/DeferredAudioBackend.h"
#include "app/sound/tests/RecordingBackend.h"

namespace talver {
namespace {

using Calls = std::vector<std::string>;
using C = AudioBackend::Channel;

TEST(DeferredAudioBackendTest, OpeningPassesOnWhatEachSourceStillPlays) {
    struct Case {
        const char* name;
        std::function<void(AudioBackend&)> before;  // calls before the real back end opens
        Calls passed;                               // what the real one is told on opening
    };
    const std::vector<Case> cases = {
        {"nothing", [](AudioBackend&) {}, {}},
        {"music playing",
         [](AudioBackend& b) { b.Play(C::Music, "music_1", false); },
         {"music play music_1"}},
        {"the last clip wins",
         [](AudioBackend& b) {
             b.Play(C::Music, "music_1", false);
             b.Play(C::Music, "music_2", false);
         },
         {"music play music_2"}},
        {"cued and paused",
         [](AudioBackend& b) {
             // The cue replaces music_1, so that play is dropped, but the resume and pause after
             // it are both expected, in order.
             b.Play(C::Music, "music_1", false);
             b.Cue(C::Music, "music_2");
             b.Resume(C::Music);
             b.Pause(C::Music);
         },
         {"music cue music_2", "music resume", "music pause"}},
        {"stopped",
         [](AudioBackend& b) {
             // The clip is gone, yet the stop itself is still passed on.
             b.Play(C::One, "typer_long", true);
             b.Stop(C::One);
         },
         {"one stop"}},
        {"each source apart",
         [](AudioBackend& b) {
             // Called in the order two, one, music, but expected as music, one, two: order is kept
             // within a source, not between sources.
             b.Play(C::Two, "battle_ground", false);
             b.Play(C::One, "typer_long", true);
             b.Play(C::Music, "music_3", false);
             b.Pause(C::Two);
         },
         {"music play music_3", "one play typer_long loop", "two play battle_ground", "two pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeferredAudioBackend deferred(nullptr);
        RecordingBackend real;
        c.before(deferred);
        EXPECT_TRUE(real.calls.empty());
        deferred.Open(real);
        // Take empties the record, so the check after the second opening sees only what that
        // opening adds.
        EXPECT_EQ(real.Take(), c.passed);
        deferred.Open(real);
        EXPECT_TRUE(real.calls.empty()) << "a second opening passes nothing again";
    }
}

TEST(DeferredAudioBackendTest, OnceOpenEveryCallGoesStraightOn) {
    DeferredAudioBackend deferred(nullptr);
    RecordingBackend real;
    deferred.Open(real);
    deferred.Play(C::Music, "music_1", false);
    deferred.Pause(C::Music);
    deferred.Resume(C::Music);
    deferred.Cue(C::One, "typer_key");
    deferred.Stop(C::Two);
    EXPECT_EQ(real.Take(), (Calls{"music play music_1", "music pause", "music resume",
                                  "one cue typer_key", "two stop"}));
}

TEST(DeferredAudioBackendTest, LengthsNeedNoRealBackEnd) {
    RecordingBackend lengths;
    lengths.lengths = {{"music_1", 42.5}};
    // The lambda holds lengths by reference, so lengths is declared first and outlives deferred.
    DeferredAudioBackend deferred([&](const std::string& clip) { return lengths.Length(clip); });
    EXPECT_EQ(deferred.Length("music_1"), 42.5);
    EXPECT_EQ(deferred.Length("no_such_clip"), std::nullopt);
    // With no length function the answer is nullopt, the same as for an unknown clip.
    EXPECT_EQ(DeferredAudioBackend(nullptr).Length("music_1"), std::nullopt);
}

}  // namespace
}  // namespace talver
