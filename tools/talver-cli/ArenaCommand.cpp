// `talver-cli arena`: whole matches on a device pair between two players chosen per side (the
// random bot, the greedy yardstick or a level of the computer), with the mean reported totals,
// the share of matches each side ends ahead and the players' think time per order.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/ai/Computer.h"
#include "core/device/Bot.h"
#include "core/device/DevicePair.h"
#include "tools/talver-cli/CliArgs.h"
#include "tools/talver-cli/Commands.h"

namespace talver::cli {

namespace {

namespace fs = std::filesystem;

// One side's player in a match: acts once per call, as the bots do.
class ArenaPlayer {
  public:
    ArenaPlayer(const std::string& kind, Device& d, uint32_t seed, bool endAfter5) {
        if (kind == "random") {
            BotStyle style;
            style.endAfterTurn5 = endAfter5;
            bot_ = std::make_unique<Bot>(d, seed, style);
        } else {
            const ComputerLevel level = kind == "greedy" ? ComputerLevel::Greedy
                                        : kind == "1"    ? ComputerLevel::Novice
                                        : kind == "2"    ? ComputerLevel::Commander
                                                         : ComputerLevel::Marshal;
            computer_ = std::make_unique<Computer>(d, level, seed);
        }
    }
    std::string Act() {
        if (bot_) {
            const auto start = std::chrono::steady_clock::now();
            std::string done = bot_->Act();
            if (!done.empty()) {
                think_.push_back(std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
            }
            return done;
        }
        return computer_->Act();
    }
    std::vector<double> Think() const { return bot_ ? think_ : computer_->ThinkMs(); }

  private:
    std::unique_ptr<Bot> bot_;
    std::unique_ptr<Computer> computer_;
    std::vector<double> think_;
};

struct ArenaResult {
    bool ok = false;
    std::string problem;
    int totalRKKA = 0, totalGermany = 0;
    std::vector<double> thinkRKKA, thinkGermany;
};

bool Finished(const Device& d) {
    return d.closed || d.lobby.screen.shown;
}

ArenaResult PlayArenaMatch(const fs::path& dir, const std::string& rkka, const std::string& germany,
                           uint32_t seed, bool hostIsRKKA, bool endAfter5) {
    ArenaResult r;
    PairOptions options;
    options.dataDir = dir.string();
    options.seed = seed;
    options.hostIsRKKA = hostIsRKKA;
    DevicePair pair(options);
    pair.Start();
    ArenaPlayer red(rkka, pair.BySide(Side::RKKA), seed * 7919u + 1, endAfter5);
    ArenaPlayer grey(germany, pair.BySide(Side::Germany), seed * 7919u + 2, endAfter5);
    const Game& g = pair.Host().game;
    bool scored = false;
    int idle = 0;
    for (int step = 0; step < 40000; ++step) {
        std::string done = red.Act();
        if (done.empty()) done = grey.Act();
        if (!scored && g.MatchOver()) {
            scored = true;
            r.totalRKKA = g.ScoreRKKA + g.ScoreHexRKKA;
            r.totalGermany = g.ScoreGermany + g.ScoreHexGermany;
        }
        if (!done.empty()) {
            idle = 0;
            pair.Settle();
            continue;
        }
        if (Finished(pair.Host()) && Finished(pair.Client())) break;
        pair.Advance(100);
        if (++idle > 300) {
            r.problem = "партия остановилась: никто не может действовать";
            break;
        }
    }
    if (!scored && r.problem.empty()) r.problem = "партия не закончилась";
    r.ok = r.problem.empty();
    r.thinkRKKA = red.Think();
    r.thinkGermany = grey.Think();
    return r;
}

bool KnownPlayer(const std::string& kind) {
    return kind == "random" || kind == "greedy" || kind == "1" || kind == "2" || kind == "3";
}

struct Spread {
    double median = 0, p95 = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, static_cast<size_t>(0.95 * static_cast<double>(v.size())))];
    s.max = v.back();
    return s;
}

std::string Ms(double ms) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(ms < 10 ? 2 : 0) << ms;
    return out.str();
}

}  // namespace

int RunArena(const CliArgs& args) {
    const std::string rkka = args.Option("rkka").value_or("random");
    const std::string germany = args.Option("germany").value_or("random");
    if (!KnownPlayer(rkka) || !KnownPlayer(germany)) {
        std::cerr << "arena: --rkka and --germany take random, greedy, 1, 2 or 3\n";
        return 2;
    }
    const int matches = static_cast<int>(args.Int("matches", 10, 1, 100000));
    const auto seed = static_cast<uint32_t>(args.Int("seed", 1, 0, UINT32_MAX));
    const int jobs = static_cast<int>(args.Int("jobs", 1, 1, 64));
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path root = (fs::is_directory(shm, ec) ? shm : fs::temp_directory_path()) /
                          ("talver-arena-" + std::to_string(::getpid()));

    std::vector<std::optional<ArenaResult>> results(static_cast<size_t>(matches));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j) {
        workers.emplace_back([&] {
            for (int i = next++; i < matches; i = next++) {
                const uint32_t s = seed * 1000003u + static_cast<uint32_t>(i);
                const fs::path dir = root / std::to_string(i);
                ArenaResult r;
                try {
                    r = PlayArenaMatch(dir, rkka, germany, s, i % 2 == 0, (i / 2) % 2 == 0);
                } catch (const std::exception& e) {
                    r.problem = e.what();
                }
                std::error_code rm;
                fs::remove_all(dir, rm);
                results[i] = std::move(r);
            }
        });
    }
    for (std::thread& t : workers) t.join();
    fs::remove_all(root, ec);

    int rkkaAhead = 0, germanyAhead = 0, even = 0, failed = 0;
    double sumRKKA = 0, sumGermany = 0;
    std::vector<double> thinkRKKA, thinkGermany;
    for (int i = 0; i < matches; ++i) {
        const ArenaResult& r = *results[i];
        if (!r.ok) {
            ++failed;
            std::cout << "match " << i << " failed: " << r.problem << "\n";
            continue;
        }
        sumRKKA += r.totalRKKA;
        sumGermany += r.totalGermany;
        if (r.totalRKKA > r.totalGermany) {
            ++rkkaAhead;
        } else if (r.totalGermany > r.totalRKKA) {
            ++germanyAhead;
        } else {
            ++even;
        }
        thinkRKKA.insert(thinkRKKA.end(), r.thinkRKKA.begin(), r.thinkRKKA.end());
        thinkGermany.insert(thinkGermany.end(), r.thinkGermany.begin(), r.thinkGermany.end());
    }
    const int played = std::max(1, matches - failed);
    auto line = [&](const char* side, const std::string& who, double sum, int ahead,
                    const std::vector<double>& think) {
        const Spread s = SpreadOf(think);
        std::cout << side << " (" << who << "): mean reported total " << std::fixed
                  << std::setprecision(1) << sum / played << ", ahead in " << ahead << " of "
                  << played << " (" << std::setprecision(1) << 100.0 * ahead / played
                  << " %), think ms per order: median " << Ms(s.median) << ", p95 " << Ms(s.p95)
                  << ", max " << Ms(s.max) << ", orders " << think.size() << "\n";
    };
    line("rkka", rkka, sumRKKA, rkkaAhead, thinkRKKA);
    line("germany", germany, sumGermany, germanyAhead, thinkGermany);
    // The slower side's p95, in whole milliseconds rounded up.
    const auto p95 =
        static_cast<long>(std::ceil(std::max(SpreadOf(thinkRKKA).p95, SpreadOf(thinkGermany).p95)));
    std::cout << "arena rkka=" << rkka << " germany=" << germany << " matches=" << matches
              << " rkka_ahead=" << rkkaAhead << " germany_ahead=" << germanyAhead
              << " even=" << even << " think_p95_ms=" << p95 << std::endl;
    return failed == 0 ? 0 : 1;
}

}  // namespace talver::cli
