// Power cuts through whole matches, as SQLite's own crash tests make them: a forked child plays
// a match on the crash VFS, and at a chosen write or sync the writes not yet synced are dropped
// or torn and the child ends. Each file it leaves must open, pass integrity_check, hold the
// state after a whole order, and continue to equal files with the other device's.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/data/DbHash.h"
#include "core/db/DbConnection.h"
#include "core/device/Bot.h"
#include "core/device/DevicePair.h"
#include "core/tests/CrashVfs.h"
#include "core/testsupport/TempDir.h"

namespace talver::testing {
namespace {

namespace fs = std::filesystem;
using test::CrashVfs;
using test::TempDir;

constexpr const char* STEM = "202304050903070";
constexpr int CUT_EXIT = 0;     // the child ended by the power cut
constexpr int PLAYED_EXIT = 3;  // the child played on to its end without the cut

#if defined(__SANITIZE_ADDRESS__) || defined(TALVER_EMULATED_TESTS)
// Every point replays a match; the sanitizers and a processor's emulator make that slow.
constexpr int POINTS_PER_RUN = 15;
#else
constexpr int POINTS_PER_RUN = 57;  // 3 matches x 3 cut devices x 57 = 513 points
#endif

// The states a device's file may hold: after each commit (each whole order), by file path.
using States = std::set<std::string>;
std::map<std::string, States>* recording = nullptr;

int AppendRow(void* out, int n, char** values, char**) {
    auto& text = *static_cast<std::string*>(out);
    for (int i = 0; i < n; ++i) text += values[i] ? std::string("=") + values[i] + "|" : "~|";
    text += "\n";
    return 0;
}

// The rows of the game's tables, "" when the file holds none of them yet.
std::string Content(sqlite3* db) {
    std::string text;
    for (const char* sql : {"SELECT * FROM Game ORDER BY key", "SELECT * FROM Hexes ORDER BY id",
                            "SELECT * FROM Tokens ORDER BY id"}) {
        if (sqlite3_exec(db, sql, AppendRow, &text, nullptr) != SQLITE_OK) return "";
        text += "#\n";
    }
    return text;
}

// After every statement that leaves no transaction open and changed rows: records the state
// of the file (every commit, so every whole order, leaves one).
int AfterStatement(unsigned, void*, void* statement, void*) {
    static bool reading = false;
    static std::map<sqlite3*, sqlite3_int64> seen;  // the changes and version last recorded
    if (!recording || reading) return 0;
    sqlite3* db = sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement));
    if (!sqlite3_get_autocommit(db)) return 0;
    // A copy of a whole database into the file commits without a changed row: the file's data
    // version tells of it.
    unsigned version = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    const sqlite3_int64 changes = sqlite3_total_changes64(db) + (sqlite3_int64{version} << 32);
    auto [it, fresh] = seen.emplace(db, changes);
    if (!fresh && it->second == changes) return 0;
    it->second = changes;
    reading = true;
    const char* file = sqlite3_db_filename(db, "main");
    if (file && *file) (*recording)[file].insert(Content(db));
    reading = false;
    return 0;
}

int FollowCommits(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, AfterStatement, nullptr);
    if (recording) {
        // The file as it is opened is a state too.
        const char* file = sqlite3_db_filename(db, "main");
        if (file && *file) (*recording)[file].insert(Content(db));
        sqlite3_exec(db, "SELECT 1", nullptr, nullptr, nullptr);  // the open itself succeeded
    }
    return SQLITE_OK;
}

struct Match {
    const char* name;
    // Plays the match in `folder`; `observe` runs after each settled order on each device.
    std::function<void(const std::string& folder, const std::string& saved,
                       const std::function<void(DevicePair&)>& observe)>
        play;
};

// Bots play `steps` actions (or to the end), observed after every settled one.
void PlayBots(DevicePair& pair, int steps, const std::function<void(DevicePair&)>& observe,
              const std::function<void(DevicePair&, int)>& meddle = {}) {
    BotStyle style;
    style.endAfterTurn5 = true;
    Bot host(pair.Host(), 11, style), client(pair.Client(), 12, style);
    int idle = 0;
    for (int step = 0; step < steps; ++step) {
        if (meddle) meddle(pair, step);
        std::string done = host.Act();
        if (done.empty()) done = client.Act();
        if (!done.empty()) {
            idle = 0;
            pair.Settle();
            observe(pair);
            continue;
        }
        if (pair.Host().lobby.screen.shown && pair.Client().lobby.screen.shown) break;
        pair.Advance(100);
        observe(pair);
        if (++idle > 100) break;
    }
}

std::unique_ptr<DevicePair> MakePair(const std::string& folder,
                                     std::optional<std::string> saved = {}) {
    PairOptions options;
    options.dataDir = folder;
    options.seed = 5;
    options.continueFile = std::move(saved);
    return std::make_unique<DevicePair>(options);
}

const Match MATCHES[] = {
    {"direct",
     [](const std::string& folder, const std::string&, const auto& observe) {
         auto pair = MakePair(folder);
         pair->Start();
         observe(*pair);
         PlayBots(*pair, 4000, observe);
     }},
    {"transfer",
     [](const std::string& folder, const std::string& saved, const auto& observe) {
         auto pair = MakePair(folder, saved);
         pair->Start();
         observe(*pair);
         EXPECT_TRUE(pair->Client().game.Data) << "the saved match did not cross";
         PlayBots(*pair, 120, observe);
     }},
    {"repair",
     [](const std::string& folder, const std::string&, const auto& observe) {
         auto pair = MakePair(folder);
         pair->Start();
         observe(*pair);
         PlayBots(*pair, 160, observe, [&observe](DevicePair& p, int step) {
             // The client's file changed behind its back: the host's file repairs it.
             if ((step == 30 || step == 90) && p.Client().game.Data) {
                 p.Client().game.Data->Con().Execute(
                     "UPDATE Tokens SET state = 'Half' WHERE id IN (101, 255)");
                 observe(p);
             }
         });
         EXPECT_GE(pair->Host().exchange.Repairs(), 1u) << "no repair in the repaired match";
     }},
};

struct Outcome {
    int points = 0, cut = 0, files = 0, resumed = 0;
};

class PowerLossTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(FollowCommits));
    }
    static void TearDownTestSuite() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(FollowCommits));
    }
    void SetUp() override {
        // A saved match of a few turns for the transfer.
        const std::string folder = dir.Path() + "saved";
        {
            auto pair = MakePair(folder);
            pair->Start();
            PlayBots(*pair, 60, [](DevicePair&) {});
        }
        saved = dir.Path() + STEM + ".db";
        fs::copy_file(folder + "/host/" + STEM + ".db", saved);
    }

    struct Reference {
        uint64_t events = 0;
        std::map<std::string, States> states;  // by the file's path in the run's folder
    };

    // The match played through without a cut: its count of writes and syncs, and its states.
    Reference Play(const Match& match, const std::string& folder, const std::string& follow) {
        Reference r;
        recording = &r.states;
        {
            CrashVfs vfs(true);
            vfs.Follow(follow);
            match.play(folder, saved, [](DevicePair&) {});
            r.events = vfs.Events();
        }
        recording = nullptr;
        return r;
    }

    // The match cut at `point` in a child process; the child's exit code.
    int PlayCut(const Match& match, const std::string& folder, const std::string& follow,
                uint64_t point, CrashVfs::Cut cut) {
        const pid_t child = fork();
        if (child == 0) {
            CrashVfs vfs(true);
            vfs.Follow(follow);
            vfs.CutAt(point, cut, static_cast<uint32_t>(point), CUT_EXIT);
            match.play(folder, saved, [](DevicePair&) {});
            _exit(PLAYED_EXIT);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The file a cut left: opens, passes integrity_check and holds a state after a whole order.
    void CheckFile(const std::string& path, const States& states, const std::string& where,
                   Outcome& outcome) {
        if (!fs::exists(path)) return;  // the cut came before the file was made
        ++outcome.files;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK)
            << where;
        std::string verdict;
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** v, char**) {
                *static_cast<std::string*>(out) += v[0] ? v[0] : "";
                return 0;
            },
            &verdict, nullptr);
        const std::string content = Content(db);
        sqlite3_close(db);
        EXPECT_EQ(verdict, "ok") << where;
        EXPECT_TRUE(content.empty() || states.count(content))
            << where << ": the file holds a state no whole order left";
    }

    // Both files continued as a saved match: equal files on both devices, and after orders.
    void CheckResume(const std::string& run, const std::string& where, Outcome& outcome) {
        const std::string hostFile = run + "/host/" + STEM + ".db";
        if (!fs::exists(hostFile) || fs::file_size(hostFile) == 0) return;
        const std::string resume = run + "-resume";
        fs::create_directories(resume + "/client");
        const std::string clientFile = run + "/client/second.db";
        for (const char* suffix : {"", "-wal", "-journal"}) {
            if (fs::exists(clientFile + suffix))
                fs::copy_file(clientFile + suffix, resume + "/client/second.db" + suffix);
        }
        auto pair = MakePair(resume, hostFile);
        pair->Start();
        pair->Settle();
        if (!pair->Host().game.Data) return;  // no match stored yet: the host has none to send
        ++outcome.resumed;
        ASSERT_TRUE(pair->Client().game.Data) << where;
        EXPECT_EQ(DbHash::Of(pair->Host().game.Data->Con()),
                  DbHash::Of(pair->Client().game.Data->Con()))
            << where << ": resumed on different files";
        PlayBots(*pair, 8, [&](DevicePair& p) {
            if (p.Host().game.Data && p.Client().game.Data) {
                EXPECT_EQ(DbHash::Of(p.Host().game.Data->Con()),
                          DbHash::Of(p.Client().game.Data->Con()))
                    << where << ": differ after the resume";
            }
        });
        pair.reset();
        fs::remove_all(resume);
    }

    TempDir dir;
    std::string saved;
};

TEST_F(PowerLossTest, EveryCutLeavesWholeFilesThatContinueEqual) {
    Outcome outcome;
    for (const Match& match : MATCHES) {
        for (const char* device : {"host", "client", ""}) {
            const std::string base = dir.Path() + match.name + (*device ? "-" : "") + device;
            const std::string reference = base + "-reference";
            const std::string follow = *device ? reference + "/" + device + "/" : reference;
            const Reference r = Play(match, reference, follow);
            ASSERT_GT(r.events, 10u) << match.name << " " << device;
            const auto statesOf = [&](const std::string& file) {
                auto it = r.states.find(reference + file);
                return it == r.states.end() ? States{} : it->second;
            };
            const States hostStates = statesOf("/host/" + std::string(STEM) + ".db");
            const States clientStates = statesOf("/client/second.db");
            for (int i = 0; i < POINTS_PER_RUN; ++i) {
                const uint64_t point = 1 + (r.events - 1) * static_cast<uint64_t>(i) /
                                               static_cast<uint64_t>(POINTS_PER_RUN - 1);
                const CrashVfs::Cut cut = i % 2 ? CrashVfs::Cut::Tear : CrashVfs::Cut::Drop;
                const std::string run = base + "-" + std::to_string(point);
                const std::string runFollow = *device ? run + "/" + device + "/" : run;
                const std::string where = std::string(match.name) + " " +
                                          (*device ? device : "both") + " cut at " +
                                          std::to_string(point) + "/" + std::to_string(r.events) +
                                          (i % 2 ? " torn" : " dropped");
                ++outcome.points;
                const int code = PlayCut(match, run, runFollow, point, cut);
                ASSERT_TRUE(code == CUT_EXIT || code == PLAYED_EXIT) << where << ": exit " << code;
                if (code == CUT_EXIT) ++outcome.cut;
                // The states of this run's files are those of the reference's.
                CheckFile(run + "/host/" + STEM + ".db", hostStates, where + " host", outcome);
                CheckFile(run + "/client/second.db", clientStates, where + " client", outcome);
                CheckResume(run, where, outcome);
                fs::remove_all(run);
                if (HasFatalFailure()) return;
            }
            fs::remove_all(reference);
        }
    }
    std::cout << "power cuts: " << outcome.points << " points, " << outcome.cut
              << " cut before the match ended, " << outcome.files << " files checked, "
              << outcome.resumed << " resumed to equal files\n";
}

}  // namespace
}  // namespace talver::testing
