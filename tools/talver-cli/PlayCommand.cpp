// `talver-cli play`: one device in this process playing a direct match with another process
// over real UDP, on the Qt event loop with a 60 Hz frame timer. Its player is a bot (--bot) or
// nobody (the device only follows the other's orders). Log lines are printed as they happen,
// so are the match state when it stands ("match ...") and the lobby's notices ("notice ...");
// at the end the database hash ("db_hash ..."), a summary line ("summary ...") and the counts
// of refused datagrams by cause ("datagrams_refused ..."). SIGTERM and SIGINT quit the match as
// the quit button does: the queued messages and the close go out, the summary is printed, and
// the process exits with 128 plus the signal's number. Running past --max-seconds leaves the
// match the same way.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "client/device/DirectDevice.h"
#include "client/platform/TerminationSignals.h"
#include "client/services/HttpSessionServices.h"
#include "core/db/DbJournal.h"
#include "core/device/Bot.h"
#include "core/device/Device.h"
#include "core/device/DevicePair.h"
#include "core/device/HeadlessPlatform.h"
#include "core/game/MatchDate.h"
#include "core/game/Token.h"
#include "core/session/RelayPlaceFile.h"
#include "core/session/RelayRejoinChoice.h"
#include "mail/CurlMailer.h"
#include "net/channel/LogLine.h"
#include "tools/talver-cli/CliArgs.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/DeviceDump.h"
#include "tools/talver-cli/EnvironmentSettings.h"
#include "tools/talver-cli/OddsWatch.h"

namespace talver::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kGameOver = "<align=center><size=45>Игра окончена!</size></align>";
constexpr int kFrameMs = 16;
constexpr qint64 kQuitWaitMs = 3000;  // longest wait for the other device's close after a quit
constexpr qint64 kDrainMs = 5000;     // longest wait for the close handshake after the end

struct PlayOptions {
    bool host = true;
    std::optional<bool> isRKKA;  // this device's side; from the saved file when continuing
    std::string address = "127.0.0.1";
    std::optional<std::string> port;
    std::optional<std::string> continueFile;
    bool bot = false;
    uint32_t seed = 1;
    std::string dataDir;
    FaultConfig faults;
    std::string name;
    std::optional<std::string> hostName;
    std::optional<std::string> date;
    int turns = 10;  // the bot's answer to the turn-5 question: 5 ends the match there
    int maxSeconds = 600;
    std::optional<int> resumeSeconds;  // the resume window of a dropped link; the setting's if none
    int speed = 1;  // game time runs this many times faster than real time (not the session's)
    // The lobby route: the services' address and CA file; create a lobby (or continue the
    // saved match) as host, or join the oldest open lobby as client.
    std::optional<std::string> services;
    std::string caFile;
    bool joinFirst = false;
    // With --continue: go back into the match the other device still waits in on the relay,
    // as --role, with the relay place and key kept beside the match file.
    bool rejoin = false;
};

// The role in which a saved relay match is continued: a client's kept relay place (in the
// data folder given, beside its match) makes it the client, who goes back into the match it
// left; anything else continues as host, in a continued lobby or back in the match.
std::string ContinuingRole(const CliArgs& args, const std::string& continueFile) {
    const fs::path dir(args.Option("data-dir").value_or("data/play-host"));
    const std::string stem = fs::path(continueFile).stem().string();
    std::ifstream in(dir / RelayPlaceFile::Name(stem), std::ios::binary);
    std::string text(RelayPlaceFile::MOST_FIELD * 16 + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    const auto place = RelayPlaceFile::Decode(text);
    // A stale client's place is no way back: as host the program then asks for the match file.
    const auto window = std::chrono::seconds(args.Int("resume-s", 120, 10, 3600));
    const bool fresh =
        RelayRejoinChoice::Wait(
            place.has_value(), false,
            RelayRejoinChoice::NewestAge({(dir / RelayPlaceFile::Name(stem)).string()}), window)
            .has_value();
    return fresh && !place->hostConnectionData.empty() ? "client" : "host";
}

PlayOptions ParsePlayOptions(const CliArgs& args) {
    PlayOptions o;
    o.services = args.Option("services");
    o.caFile = args.Option("ca-file").value_or("");
    o.continueFile = args.Option("continue");
    std::string role;
    if (o.services) {
        const auto create = args.Option("create");
        o.joinFirst = args.Flag("join-first");
        o.rejoin = args.Flag("rejoin");
        if (int{create.has_value()} + int{o.joinFirst} + int{o.continueFile.has_value()} != 1)
            throw UsageError("--services takes one of --create, --join-first and --continue");
        if (create && *create != "rkka" && *create != "germany")
            throw UsageError("--create is rkka or germany");
        if (o.rejoin && !o.continueFile) throw UsageError("--rejoin goes with --continue");
        if ((args.Option("role") && !o.rejoin) || args.Option("side"))
            throw UsageError("--services decides --role and --side itself");
        role = o.joinFirst ? "client" : "host";
        if (o.rejoin) {
            role = args.Require("role");
            if (role != "host" && role != "client") throw UsageError("--role is host or client");
        }
        if (create) o.isRKKA = *create == "rkka";
    } else {
        if (args.Option("create") || args.Flag("join-first") || args.Option("ca-file") ||
            args.Flag("rejoin"))
            throw UsageError("--create, --join-first, --rejoin and --ca-file need --services");
        role = args.Require("role");
        if (role != "host" && role != "client") throw UsageError("--role is host or client");
        if (auto side = args.Option("side")) {
            if (*side != "rkka" && *side != "germany")
                throw UsageError("--side is rkka or germany");
            o.isRKKA = *side == "rkka";
        }
        if (!o.isRKKA && !o.continueFile) throw UsageError("missing --side");
    }
    if (o.services && o.continueFile && !o.rejoin) role = ContinuingRole(args, *o.continueFile);
    o.host = role == "host";
    o.address = args.Option("address").value_or(o.address);
    o.port = args.Option("port");
    o.bot = args.Flag("bot");
    o.seed = static_cast<uint32_t>(args.Int("seed", 1, 0, UINT32_MAX));
    o.dataDir = args.Option("data-dir").value_or("data/play-" + role);
    o.faults.loss = args.Double("loss", 0, 0, 1);
    o.faults.duplicate = args.Double("duplicate", 0, 0, 1);
    o.faults.reorder = args.Double("reorder", 0, 0, 1);
    o.faults.delayMs = static_cast<int>(args.Int("delay-ms", 0, 0, 10000));
    o.faults.jitterMs = static_cast<int>(args.Int("jitter-ms", 0, 0, 10000));
    o.faults.corrupt = args.Double("corrupt", 0, 0, 1);
    // The outage, timed from this process's start, cuts both ways on this device alone.
    o.faults.outageAtMs = static_cast<int64_t>(args.Double("outage-at", 0, 0, 86400) * 1000);
    o.faults.outageMs = static_cast<int64_t>(args.Double("outage-s", 0, 0, 86400) * 1000);
    if (args.Option("outage-at").has_value() != args.Option("outage-s").has_value())
        throw UsageError("--outage-at and --outage-s go together");
    if (args.Option("resume-s"))
        o.resumeSeconds = static_cast<int>(args.Int("resume-s", 120, 10, 3600));
    o.faults.seed = uint64_t{o.seed} * 31 + (o.host ? 1 : 2);
    o.name = args.Option("name").value_or(o.host ? "Хост" : "Клиент");
    if (o.name.empty()) throw UsageError("--name must not be empty");
    o.hostName = args.Option("host-name");
    o.date = args.Option("date");
    o.turns = static_cast<int>(args.Int("turns", 10, 5, 10));
    if (o.turns != 5 && o.turns != 10) throw UsageError("--turns is 5 or 10");
    o.maxSeconds = static_cast<int>(args.Int("max-seconds", 600, 1, 86400));
    o.speed = static_cast<int>(args.Int("speed", 1, 1, 20));
    return o;
}

// Removes a match file of the data folder with what lies beside it.
void RemoveMatchFile(const DataFolder& folder, const std::string& name) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) folder.Delete(name + suffix);
}

// The date and side of a saved match named by its stem; the host also copies the file into
// its data folder and returns the copy's name (nullopt when the file was there already). Throws
// UsageError when the name is not a match stem or contradicts --side.
std::optional<std::string> UseSavedMatch(PlayOptions& o, Device& device) {
    const fs::path source(*o.continueFile);
    const std::string stem = source.stem().string();
    const auto date = DateOfStem(stem);
    if (!date) {
        throw UsageError(
            "--continue names a saved match, a date stem with the side digit "
            "(like 202304050903070.db): " +
            source.string());
    }
    const bool rkkaOnHost = stem.back() == '0';
    const bool isRKKA = o.host == rkkaOnHost;
    if (o.isRKKA && *o.isRKKA != isRKKA) {
        throw UsageError("--side contradicts the saved match, where this device plays " +
                         std::string(isRKKA ? "rkka" : "germany"));
    }
    o.isRKKA = isRKKA;
    o.date = date;
    if (!o.host) return std::nullopt;  // the client gets the file from the host
    // A log or a cut-off save's journal beside the file goes with it; the source is not written.
    const std::string name = stem + ".db";
    const std::string target = device.folder.FullPath(name);
    // Only a copy made here is removed again: never the file given, nor one already there.
    std::error_code ec;
    const bool made = !fs::exists(target, ec);
    try {
        DbJournal::CopyClosedFile(source.string(), target);
    } catch (...) {
        if (made) RemoveMatchFile(device.folder, name);
        throw;
    }
    return made ? std::optional(name) : std::nullopt;
}

class PlaySession {
  public:
    // `errors` counts the error lines of `log`.
    PlaySession(PlayOptions options, Log& log, const uint64_t& errors)
        : o_(std::move(options)),
          errors_(errors),
          http_(o_.services ? std::make_unique<HttpSessionServices>(*o_.services, o_.caFile)
                            : nullptr),
          direct_(o_.dataDir, log, o_.seed * 2 + (o_.host ? 1 : 2), o_.faults, &mailer_, nullptr,
                  http_.get()),
          net_(direct_.net),
          device_(direct_.device) {
        BotStyle style;
        style.endAfterTurn5 = o_.turns == 5;
        if (o_.bot)
            bot_ = std::make_unique<Bot>(device_, o_.seed * 7919u + (o_.host ? 1 : 2), style);
        device_.exchange.OnApplied = [this](std::string_view, bool remote) {
            ++(remote ? received_ : issued_);
        };
    }

    // Starts the device and runs the event loop until the match ends; returns the exit code.
    int Run() {
        // Both devices take the date as it is told: a date that names no match file is refused
        // before either starts.
        std::string problem;
        if (o_.date && !MatchDate::Read(*o_.date, &problem)) {
            std::cerr << "play: партия не началась: неверная дата «"
                      << net::EscapeControls(net::CutUtf8(*o_.date, 64)) << "»: " << problem
                      << "\n";
            return 1;
        }
        if (o_.continueFile) continueCopy_ = UseSavedMatch(o_, device_);
        CopyMailSettingsFromEnvironment(device_.settings);
        if (o_.resumeSeconds) {
            device_.settings.Set(ConnectionWatch::RESUME_WINDOW_KEY,
                                 std::to_string(*o_.resumeSeconds));
        }
        if (o_.services) return RunLobby();
        device_.settings.Set(NetConnection::DIRECT_ADDRESS_KEY, o_.address);
        if (o_.port) device_.settings.Set(NetConnection::DIRECT_PORT_KEY, *o_.port);
        device_.game.StartUp();
        device_.game.StartLobby(o_.name);
        // On the client these override the terms the host tells.
        device_.netConnection.direct = {o_.continueFile ? std::optional(true) : std::nullopt,
                                        o_.date, o_.hostName};
        const bool started = o_.host ? device_.netConnection.DirectStartHost(*o_.isRKKA)
                                     : device_.netConnection.DirectStartClient(*o_.isRKKA);
        if (!started) {
            std::cerr << "play: " << device_.lobby.txtMessage.text << "\n";
            return 1;
        }
        return Loop();
    }

  private:
    // The lobby route: the lobby screen opens the session; once signed in the host opens its
    // lobby (new or continued) and the client joins the oldest listed one when it shows.
    int RunLobby() {
        net_.EnableRelay(device_.log, o_.caFile);
        device_.game.StartUp();
        device_.game.StartLobby(o_.name);
        return Loop();
    }

    void LobbyStep(qint64 now) {
        if (lobbyActed_ || !o_.services || !device_.netConnection.IsPrepared()) return;
        ScreenLobby& lobby = device_.lobby;
        if (o_.joinFirst) {
            if (!lobby.joinButtons[0].entry.shown) return;
            lobbyActed_ = true;
            std::cout << "lobby join " << lobby.joinButtons[0].id << " after_ms=" << now
                      << std::endl;
            joinMs_ = now;
            lobby.joinButtons[0].button.Press();
        } else if (o_.rejoin) {
            lobbyActed_ = true;
            if (!device_.netConnection.RelayRejoin(o_.host, *o_.isRKKA, *o_.date))
                std::cerr << "play: " << device_.lobby.txtError.text << std::endl;
        } else if (o_.continueFile) {
            lobbyActed_ = true;
            const auto saved =
                ScreenLobby::ParseSavedName(fs::path(*o_.continueFile).stem().string() + ".db");
            if (saved) lobby.CreateLoadingLobby(saved->date, saved->isRKKA);
        } else {
            lobbyActed_ = true;
            lobby.CreateLobbyAsync(*o_.isRKKA);
        }
    }

    int Loop() {
        clock_.start();
        TerminationSignals termination([this](int signal) { OnSignal(signal); });
        QTimer frames;
        frames.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frames, &QTimer::timeout, [this] { Frame(); });
        frames.start(kFrameMs);
        QCoreApplication::exec();
        return Finish();
    }

    enum class End { None, Normal, Disconnected, Timeout, Quit, Refused };

    // A termination signal, on the event loop: the match is left as by the quit button (in the
    // lobby the network is shut down after its queue). A second signal stops waiting.
    void OnSignal(int signal) {
        std::cout << "signal " << signal << ": quitting" << std::endl;
        if (signal_ != 0) {
            QCoreApplication::quit();
            return;
        }
        signal_ = signal;
        if (end_ != End::None) return;
        end_ = End::Quit;
        Leave();
    }

    // Leaves the match as the quit button does: the other device hears of it and closes the
    // connection, what it sent before is still applied here, and both files stay equal. Before
    // the match, or after its connection has gone, the network is shut down after its queue.
    void Leave() {
        if (matchShown_ && device_.game.Data) {
            device_.game.Quit();
        } else {
            device_.netConnection.Reset();
        }
    }

    void Frame() {
        const qint64 now = clock_.elapsed();
        // A closed program runs no more rules (a pending timer would change the file after the
        // quit had gone out); only the network drains.
        // --speed runs the game clock faster; the lobby session's timers keep real time.
        if (!device_.closed) {
            const float real = static_cast<float>(now - lastFrameMs_) / 1000.0f;
            device_.Tick(real * static_cast<float>(o_.speed), real);
        }
        lastFrameMs_ = now;
        LobbyStep(now);
        Observe();
        if (end_ == End::None) {
            if (now > qint64{o_.maxSeconds} * 1000) {
                end_ = End::Timeout;
                Leave();
            } else if (bot_ && MayAct(now)) {
                if (!bot_->Act().empty()) lastActMs_ = now;
            }
        }
        if (end_ != End::None) {
            if (endMs_ < 0) endMs_ = now;
            // After this player's quit the connection waits for the other device's close.
            ChannelNetworkLayer& layer = net_.Layer();
            if (layer.IsRunning() && now - endMs_ > kQuitWaitMs) layer.Shutdown();
            if ((!layer.IsRunning() && !layer.Draining()) || now - endMs_ > kDrainMs)
                QCoreApplication::quit();
        }
    }

    // Prints the match state once it stands, notes the end of the game and the end of the run.
    void Observe() {
        Game& g = device_.game;
        if (!matchShown_ && g.Data && device_.screenMain.screen.shown) {
            matchShown_ = true;
            if (joinMs_ >= 0)
                std::cout << "joined_to_match_ms " << clock_.elapsed() - joinMs_ << std::endl;
            std::cout << "match side=" << (g.IsRKKA_OnPC ? "rkka" : "germany") << " turn=" << g.Turn
                      << " phase=" << Name(g.Phase) << " active=" << Name(g.ActiveSide)
                      << " file=" << fs::path(g.FullDBName).filename().string() << std::endl;
        }
        if (matchShown_) {
            if (auto line = odds_.Next(g)) std::cout << *line << std::endl;
        }
        if (device_.lobby.txtError.text != notice_) {
            notice_ = device_.lobby.txtError.text;
            // The line clears itself after a while; that is no notice.
            if (!notice_.empty()) std::cout << "notice " << notice_ << std::endl;
        }
        // The end has run (its result may wait for a report still open to be closed).
        if (device_.game.MatchOver() || (device_.dialog.window.shown &&
                                         device_.dialog.outputText.text.rfind(kGameOver, 0) == 0))
            gameOver_ = true;
        if (end_ != End::None) return;
        if (const auto& refused = device_.exchange.RefusedSavedMatch(); refused && !matchShown_) {
            // A new match is refused only when its file is open in another program.
            std::cerr << (o_.continueFile ? "play: сохранённая партия отклонена: "
                                          : "play: партия не открыта: ")
                      << *refused << std::endl;
            // A refused file leaves nothing of it behind.
            if (continueCopy_ && !device_.game.Data)
                RemoveMatchFile(device_.folder, *continueCopy_);
            end_ = End::Refused;
            device_.netConnection.Reset();
            return;
        }
        // Back in the lobby after the match, or before it once the connection is over.
        // On the lobby route the lobby is where the match is looked for, until it is found.
        const bool inLobby = device_.lobby.screen.shown &&
                             (matchShown_ || (!o_.services && !net_.Layer().IsRunning()));
        if (device_.closed || inLobby) end_ = gameOver_ ? End::Normal : End::Disconnected;
        // The match has ended here and the other device, done with it too, has closed: the
        // result that stays on the screen is for a person to read.
        if (gameOver_ && matchShown_ && !net_.Layer().IsRunning()) end_ = End::Normal;
    }

    // A bot acts when its own device is still: no piece walking, no pending rule timer, its
    // last orders acknowledged by the other device.
    bool MayAct(qint64 now) const {
        const Game& g = device_.game;
        if (now - lastActMs_ < kFrameMs * 2) return false;
        if (device_.frames.HasTimersOf(&g)) return false;
        if (device_.screenMain.AnyPieceWalks()) return false;
        if (net_.Layer().IsRunning() && net_.Layer().Stats().bytes_in_flight > 0) return false;
        return true;
    }

    // The fault injection of the transport in use: the relay's on the lobby route.
    const FaultInjector& Faults() {
        if (net_.Relay() && net_.Layer().Transport() == TransportKind::Relay)
            return net_.Relay()->Udp().Faults();
        return net_.Transport().Faults();
    }

    int Finish() {
        const Game& g = device_.game;
        const auto stats = net_.Layer().Stats();
        const char* result = end_ == End::Normal         ? "ended"
                             : end_ == End::Disconnected ? "disconnected"
                             : end_ == End::Quit         ? "quit"
                             : end_ == End::Refused      ? "refused"
                                                         : "timeout";
        std::cout << "db_hash " << DeviceDbHash(device_) << "\n";
        std::cout << "summary role=" << (o_.host ? "host" : "client")
                  << " side=" << (g.IsRKKA_OnPC ? "rkka" : "germany") << " result=" << result
                  << " turn=" << g.Turn << " phase=" << Name(g.Phase) << " issued=" << issued_
                  << " received=" << received_ << " refused=" << device_.exchange.Refused()
                  << " errors=" << errors_
                  << " seconds=" << static_cast<double>(clock_.elapsed()) / 1000.0
                  << " datagrams_out=" << stats.datagrams_out
                  << " datagrams_in=" << stats.datagrams_in << " retransmits=" << stats.retransmits
                  << " lost=" << stats.packets_lost << " injected_loss=" << Faults().Lost()
                  << " rtt_ms="
                  << std::chrono::duration<double, std::milli>(stats.smoothed_rtt).count()
                  << " refused_by_rules=" << device_.exchange.RefusedByRules()
                  << " refused_by_other=" << device_.exchange.RefusedByOther()
                  << " repairs=" << device_.exchange.Repairs() << " outage_cut=" << Faults().Cut()
                  << std::endl;
        PrintRefusedDatagrams(stats.refused);
        if (signal_ != 0) return 128 + signal_;
        return end_ == End::Normal && errors_ == 0 ? 0 : 1;
    }

    // The datagrams this device refused, by cause, and those its transport dropped unread.
    void PrintRefusedDatagrams(const net::RefusedCounts& r) {
        std::cout << "datagrams_refused total=" << r.Total() << " bad_crc=" << r.bad_crc
                  << " stranger=" << r.stranger << " malformed=" << r.malformed
                  << " truncated=" << r.truncated << " oversized=" << r.oversized
                  << " duplicate=" << r.duplicate << " unknown_connection=" << r.unknown_connection
                  << " unexpected=" << r.unexpected << " bad_ack=" << r.bad_ack
                  << " foreign_sender=" << net_.Transport().Stats().ignored
                  << " injected_damage=" << Faults().Damaged() << std::endl;
    }

    PlayOptions o_;
    const uint64_t& errors_;  // error lines logged so far
    CurlMailer mailer_;       // the result mail, through the MAIL_* account of the environment
    std::unique_ptr<HttpSessionServices> http_;  // the lobby route's services, or none
    DirectDevice direct_;
    DirectNetwork& net_;
    Device& device_;
    std::unique_ptr<Bot> bot_;
    QElapsedTimer clock_;
    qint64 lastFrameMs_ = 0, lastActMs_ = -1000, endMs_ = -1;
    bool matchShown_ = false, gameOver_ = false;
    bool lobbyActed_ = false;                  // the lobby route's create or join was made
    qint64 joinMs_ = -1;                       // when the client joined, on clock_
    std::string notice_;                       // the lobby's notice last printed
    OddsWatch odds_;                           // the odds of the battle being prepared
    std::optional<std::string> continueCopy_;  // the host's copy of the saved match, by name
    End end_ = End::None;
    int signal_ = 0;  // the termination signal received, 0 when none
    uint64_t issued_ = 0, received_ = 0;
};

}  // namespace

int RunPlay(const CliArgs& args) {
    PlayOptions options = ParsePlayOptions(args);
    static int argc = 1;
    static char name[] = "talver-cli";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::string who = options.host ? "[host] " : "[client] ";
    Log log;
    uint64_t errors = 0;
    log.Subscribe(&log, [&](LogLevel level, std::string_view domain, const std::string& line) {
        if (level == LogLevel::Error) ++errors;
        std::cout << who << (level == LogLevel::Error ? "ERROR " : "") << domain << ": " << line
                  << std::endl;
    });
    auto session = std::make_unique<PlaySession>(std::move(options), log, errors);
    const int code = session->Run();
    session.reset();
    log.Unsubscribe(&log);
    return code;
}

}  // namespace talver::cli
