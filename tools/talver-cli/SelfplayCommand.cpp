// `talver-cli selfplay`: whole matches on a device pair, each player a bot acting only through
// the screen, with both devices compared after every settled order.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "core/data/ContentHasher.h"
#include "core/data/DbHash.h"
#include "core/data/GameFileCheck.h"
#include "core/db/DbConnection.h"
#include "core/device/Bot.h"
#include "core/device/DevicePair.h"
#include "core/game/Token.h"
#include "tools/talver-cli/CliArgs.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/DeviceDump.h"
#include "tools/talver-cli/MatchReplay.h"

namespace talver::cli {

namespace {

namespace fs = std::filesystem;

struct MatchResult {
    bool ok = true;         // ended normally, no desync, no error line
    std::string problem;    // what went wrong
    int turns = 0;          // the turn the match ended in
    uint64_t orders = 0;    // orders issued on both devices
    uint64_t battles = 0;   // battles resolved (counted once per battle)
    double ms = 0;          // wall time
    bool replayed = false;  // rebuilt from its order log to the same db_hash
};

// The first difference between the two devices' boards, "" when they agree.
std::string BoardDifference(Device& a, Device& b) {
    for (auto& [id, token] : a.game.Tokens) {
        auto it = b.game.Tokens.find(id);
        if (it == b.game.Tokens.end())
            return "фишка " + std::to_string(id) + " есть только у хоста";
        const Token& other = *it->second;
        if (a.game.HexOf(*token) != b.game.HexOf(other)) {
            return "фишка " + std::to_string(id) + " стоит в гексе " +
                   std::to_string(a.game.HexOf(*token)) + " у хоста и " +
                   std::to_string(b.game.HexOf(other)) + " у клиента";
        }
        if (token->State != other.State) {
            return "фишка " + std::to_string(id) + " в разном состоянии";
        }
    }
    return "";
}

bool Finished(const Device& d) {
    return d.closed || d.lobby.screen.shown;
}

// The content of a device's database, followed after every order by the database's own
// hasher (a second one would take its update hook away).
class DeviceHash {
  public:
    explicit DeviceHash(Device& device) : device_(device) {}
    // The hasher of the device's current database; nullptr when it has none.
    ContentHasher* Get() { return device_.game.Data ? &device_.game.Data->Hasher() : nullptr; }
    std::string Now() {
        ContentHasher* hasher = Get();
        return hasher ? hasher->Hash() : "";
    }

  private:
    Device& device_;
};

fs::path ScratchRoot() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    return base / ("talver-selfplay-" + std::to_string(::getpid()));
}

MatchResult PlayMatch(const fs::path& dir, uint32_t seed, bool hostIsRKKA, bool endAfter5) {
    MatchResult result;
    const auto start = std::chrono::steady_clock::now();
    PairOptions options;
    options.dataDir = dir.string();
    options.seed = seed;
    options.hostIsRKKA = hostIsRKKA;
    DevicePair pair(options);
    LogCapture hostLog(pair.HostLog()), clientLog(pair.ClientLog());
    for (Device* d : {&pair.Host(), &pair.Client()}) {
        d->exchange.OnApplied = [&result](std::string_view op, bool remote) {
            if (remote || op == "ScrollMap") return;
            ++result.orders;
            if (op == "Battle") ++result.battles;
        };
    }
    pair.Start();
    BotStyle style;
    style.endAfterTurn5 = endAfter5;
    Bot hostBot(pair.Host(), seed * 7919u + 1, style),
        clientBot(pair.Client(), seed * 7919u + 2, style);

    DeviceHash hostHash(pair.Host()), clientHash(pair.Client());
    auto check = [&]() -> bool {
        if (hostLog.HasError() || clientLog.HasError()) {
            std::vector<std::string> lines = hostLog.Take(), more = clientLog.Take();
            lines.insert(lines.end(), more.begin(), more.end());
            for (const std::string& line : lines) {
                if (line.rfind("ERROR", 0) == 0) result.problem = line;
            }
            return false;
        }
        hostLog.Take();
        clientLog.Take();
        if (!pair.Host().game.Data || !pair.Client().game.Data) return true;
        if (!hostHash.Get()->SameContent(*clientHash.Get())) {
            result.problem = "рассинхронизация: базы данных различаются";
            return false;
        }
        if (auto diff = BoardDifference(pair.Host(), pair.Client()); !diff.empty()) {
            result.problem = "рассинхронизация: " + diff;
            return false;
        }
        return true;
    };

    int idle = 0;
    for (int step = 0; step < 20000; ++step) {
        std::string done = hostBot.Act();
        if (done.empty()) done = clientBot.Act();
        if (!done.empty()) {
            idle = 0;
            pair.Settle();
            if (!check()) break;
            continue;
        }
        if (Finished(pair.Host()) && Finished(pair.Client())) break;
        pair.Advance(100);  // fades, delayed answers and hand-overs
        if (++idle > 200) {
            result.problem = "партия остановилась: никто не может действовать";
            break;
        }
    }
    result.turns = pair.Host().game.Turn;
    // The kept hashes must be the full ones: the end of every match checks them afresh.
    for (auto [device, kept] :
         {std::pair{&pair.Host(), &hostHash}, std::pair{&pair.Client(), &clientHash}}) {
        if (result.problem.empty() && device->game.Data &&
            kept->Now() != DbHash::Of(device->game.Data->Con())) {
            result.problem = "хеш, вычисленный по изменениям, разошёлся с полным";
        }
    }
    // Every file a match leaves is one a continued match accepts.
    for (Device* device : {&pair.Host(), &pair.Client()}) {
        if (!result.problem.empty() || !device->game.Data) continue;
        try {
            GameFileCheck::CheckSavedGame(device->game.Data->Con());
        } catch (const std::exception& e) {
            result.problem = e.what();
        }
    }
    if (result.problem.empty() && !(Finished(pair.Host()) && Finished(pair.Client()))) {
        result.problem = "партия не закончилась";
    }
    // Every match rebuilt from its order log arrives at its own file.
    if (result.problem.empty() && pair.Host().game.Data) {
        const ReplayOutcome replay = MatchReplay::Run(
            pair.Host().game.Data->Path(), (dir / "replay").string(), std::nullopt, false);
        result.replayed = replay.equal;
        if (!replay.equal) {
            result.problem = "повтор по журналу приказов разошёлся: " + MatchReplay::Line(replay) +
                             (replay.error.empty() ? "" : ", " + replay.error);
        }
    }
    result.ok = result.problem.empty();
    result.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace

// One match to play: its seed and the two choices drawn for it from the run's seed.
struct MatchPlan {
    uint32_t seed = 0;
    bool hostIsRKKA = true;
    bool endAfter5 = false;
};

MatchResult PlayPlanned(const fs::path& root, int index, const MatchPlan& plan) {
    const fs::path dir = root / std::to_string(index);
    MatchResult r;
    try {
        r = PlayMatch(dir, plan.seed, plan.hostIsRKKA, plan.endAfter5);
    } catch (const std::exception& e) {
        r.ok = false;
        r.problem = e.what();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return r;
}

int RunSelfplay(const CliArgs& args) {
    const int matches = static_cast<int>(args.Int("matches", 10, 1, 1000000));
    const auto seed = static_cast<uint32_t>(args.Int("seed", 1, 0, UINT32_MAX));
    const int jobs = static_cast<int>(args.Int("jobs", 1, 1, 256));
    const fs::path root = ScratchRoot();

    // The plans depend on the seed alone, so any number of jobs plays the same matches.
    Random choices(seed);
    std::vector<MatchPlan> plans(static_cast<size_t>(matches));
    for (int i = 0; i < matches; ++i) {
        plans[i].seed = seed * 1000003u + static_cast<uint32_t>(i);
        plans[i].hostIsRKKA = choices.Next(2) == 0;
        plans[i].endAfter5 = choices.Next(2) == 0;
    }

    std::vector<std::optional<MatchResult>> results(plans.size());
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j) {
        workers.emplace_back([&] {
            for (int i = next++; i < matches; i = next++) {
                MatchResult r = PlayPlanned(root, i, plans[i]);
                std::lock_guard lock(mutex);
                results[i] = std::move(r);
                done.notify_all();
            }
        });
    }

    std::vector<double> times;
    uint64_t orders = 0, battles = 0;
    int failed = 0, desyncs = 0, replayed = 0;
    for (int i = 0; i < matches; ++i) {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return results[i].has_value(); });
        const MatchResult r = *results[i];
        lock.unlock();
        const MatchPlan& plan = plans[i];
        times.push_back(r.ms);
        orders += r.orders;
        battles += r.battles;
        if (!r.ok) ++failed;
        if (r.replayed) ++replayed;
        if (r.problem.rfind("рассинхронизация", 0) == 0) ++desyncs;
        std::cout << "match " << i << ": seed " << plan.seed << ", host "
                  << (plan.hostIsRKKA ? "rkka" : "germany") << ", " << (plan.endAfter5 ? 5 : 10)
                  << " turns asked, ended in turn " << r.turns << ", orders " << r.orders
                  << ", battles " << r.battles << ", " << static_cast<int>(r.ms) << " ms"
                  << (r.ok ? "" : ", FAILED: " + r.problem) << std::endl;
    }
    for (std::thread& t : workers) t.join();
    std::error_code ec;
    fs::remove_all(root, ec);
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    std::cout << "matches: " << matches << ", desyncs: " << desyncs << ", orders: " << orders
              << ", battles: " << battles << ", median ms per match: " << median
              << ", replayed equal: " << replayed << "\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace talver::cli
