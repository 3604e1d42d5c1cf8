// talver: the game's window. `talver [--size WxH] [--scale S] [--data-dir DIR] [--seed N]
// [--services URL [--ca-file F]]` plays on this device, its match found through the lobby of the
// services or set up by the direct start over UDP; `talver --screenshots DIR [--size WxH]` plays
// a scripted match of two devices in this process and writes a picture of each state into DIR.
// `talver --set-mail-pass` stores the mail password read from standard input in the platform's
// keychain; `talver --mail-setting KEY=VALUE ... [--data-dir DIR]` stores mail settings in the
// data folder's settings. `--no-sound` plays without music and sounds; `talver --version`
// prints the version. This entry is the one file of the player's program that reaches
// app/harness/: the options that drive the window without a person (--screenshots,
// --bench-frames, --bot, --create, --join-first) choose it here.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/harness/BotMatch.h"
#include "app/harness/FrameBench.h"
#include "app/harness/LobbyAutoStart.h"
#include "app/harness/ScreenshotRun.h"
#include "app/harness/WindowHands.h"
#include "app/sound/ProgramSound.h"
#include "app/window/AfterFirstFrame.h"
#include "app/window/AppWindow.h"
#include "app/window/BundledFont.h"
#include "app/window/ComputerOpponent.h"
#include "app/window/MailSetup.h"
#include "app/window/QtArguments.h"
#include "app/window/ScaleSetting.h"
#include "app/window/ServicesRoute.h"
#include "app/window/WindowScreenshot.h"
#include "client/device/DirectDevice.h"
#include "client/platform/EnvironmentOverrides.h"
#include "client/platform/KeychainMailPassword.h"
#include "client/platform/KeychainSecretStore.h"
#include "client/platform/QtMessageLog.h"
#include "client/platform/QtSettings.h"
#include "client/platform/TerminationSignals.h"
#include "core/platform/Log.h"
#include "core/platform/Version.h"
#include "mail/CurlMailer.h"

namespace {

// The user settings of the device whose data folder is `dataDir`.
std::string SettingsFile(const QString& dataDir) {
    QDir().mkpath(dataDir);
    return dataDir.toStdString() + "/settings.ini";
}

std::optional<QSize> ParseSize(const QString& text) {
    static const QRegularExpression form("^([0-9]{2,5})x([0-9]{2,5})$");
    const auto m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() < 320 || size.height() < 240 || size.width() > 8192 || size.height() > 8192)
        return std::nullopt;
    return size;
}

struct PlayOptions {
    QString dataDir;
    uint32_t seed = 1;
    QString name;       // typed into the name screen and confirmed when not empty
    bool join = false;  // joins the direct match on 127.0.0.1 as the Wehrmacht once the lobby shows
    bool host = false;  // creates the direct match as the Red Army once the lobby shows
    bool sound = true;  // plays the music and the sounds
    // The services' address and CA file for this run, in place of the stored settings.
    std::optional<std::string> services, caFile;
    talver::LobbyAutoStart::Mode lobbyStart = talver::LobbyAutoStart::Mode::None;
    std::optional<talver::BotMatchOptions> bot;  // the bot plays through the window
    // Prints the time from the start of main to the name screen's first frame, and quits.
    const QElapsedTimer* startupFigure = nullptr;
};

// frameSwapped comes from the render thread where there is one (a GL window on X): the figure
// is taken there, and the quit is sent to the application's thread. Quitting from the render
// thread itself would wait for the application's thread, which may be waiting for that frame.
void PrintStartupFigure(QQuickWindow& window, const QElapsedTimer& sinceStart) {
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            std::printf("startup_ms %.1f\n", static_cast<double>(sinceStart.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QGuiApplication::quit(); },
                Qt::QueuedConnection);
        },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

// Leaves a running match as the quit button does, unless the player quit already, and lets the
// network drain for a moment.
void LeaveMatch(talver::DirectDevice& direct) {
    talver::Device& d = direct.device;
    if (!d.closed) {
        if (!d.game.Data || !d.screenMain.screen.shown) return;
        d.game.Quit();
    }
    QElapsedTimer clock;
    clock.start();
    // After the quit the connection waits for the other device's close, at most a second.
    talver::ChannelNetworkLayer& layer = direct.net.Layer();
    while ((layer.IsRunning() || layer.Draining()) && clock.elapsed() < 3000) {
        if (layer.IsRunning() && clock.elapsed() > 1000) layer.Shutdown();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        d.Tick(0.02f);
    }
}

int Play(talver::AppWindow& window, const PlayOptions& o) {
    talver::Log log;
    log.Subscribe(
        &log, [](talver::LogLevel level, std::string_view domain, const std::string& line) {
            std::fprintf(stderr, "%s%.*s: %s\n", level == talver::LogLevel::Error ? "ERROR " : "",
                         static_cast<int>(domain.size()), domain.data(), line.c_str());
        });
    int code = 0;
    {
        // Qt's messages go to the log file too. The mail settings are the stored ones, each
        // overridden by its environment variable; the password comes from the keychain, or
        // from the environment where there is none.
        talver::QtMessageLog qtMessages(log);
        talver::CurlMailer mailer;
        talver::WindowScreenshot screenshot(window.Window());
        talver::QtSettings stored(SettingsFile(o.dataDir));
        talver::EnvironmentOverrides settings(stored);
        talver::KeychainSecretStore keychain;
        talver::KeychainMailPassword mailPassword(keychain, log);
        window.Scale().SetStore(&stored);
        window.Hints().SetStore(&stored);
        window.Hints().SetEnabled(!o.bot);
        talver::ServicesRoute route(settings, o.services, o.caFile);
        talver::DirectDevice direct(o.dataDir.toStdString(), log, o.seed, {}, &mailer, &screenshot,
                                    route.Services(), &settings, mailPassword.Source());
        if (route.Services()) direct.net.EnableRelay(log, route.CaFile());
        // The player quits with the lobby's or the main screen's quit button.
        QObject::connect(&window.Model(), &talver::DeviceModel::synced, [&direct] {
            if (direct.device.closed) QGuiApplication::quit();
        });
        std::optional<talver::ProgramSound> sound;
        std::optional<talver::AfterFirstFrame> soundOpen;
        if (o.sound) {
            sound.emplace(direct.device.audio);
            soundOpen.emplace(window.Window(), [&] { sound->Open(); });
        } else {
            // Without sound the switch tells the truth: the music is off, its waves still.
            direct.device.audio.SoundActive(false);
            direct.device.music.ChangeState();
        }
        direct.device.game.StartUp();
        log.Write("mail", settings.DescribeMail());
        // The keychain is asked once the name screen is out: its answer comes later in any
        // case (over D-Bus, on a thread of its own), and until then the fallback holds.
        talver::AfterFirstFrame keychainRead(window.Window(), [&] { mailPassword.Load(settings); });
        direct.device.screenName.Open();
        window.Model().SetDevice(&direct.device);
        // A finished match of the saved games is watched in the window, then back to the lobby.
        const std::string watchDir =
            (std::filesystem::temp_directory_path() /
             ("talver-watch-" + std::to_string(QCoreApplication::applicationPid())))
                .string();
        direct.device.lobby.onWatch = [&](const std::string& path) {
            if (auto error = window.Watch().Open(path, watchDir))
                log.Error("window", "партия не открыта для просмотра: " + *error);
        };
        QObject::connect(&window.Watch(), &talver::WatchModel::closed,
                         [&] { window.Model().SetDevice(&direct.device); });
        // The scripted lobby start clicks the lobby's items in the window.
        talver::WindowHands lobbyHands(window.Window(), window.Model());
        talver::LobbyAutoStart lobbyStart(window.Model(), lobbyHands, o.lobbyStart,
                                          o.bot.has_value());
        // A match against the computer: its device joins this one in the same process.
        talver::ComputerOpponent opponent(o.dataDir.toStdString() + "/computer", o.seed + 1);
        QObject::connect(&window.VsComputer(), &talver::ComputerChoice::startAsked,
                         [&](bool rkka, int level) {
                             if (!opponent.Start(direct.device, rkka, level))
                                 log.Write("computer", "the computer's device did not start");
                         });
        QObject::connect(&window.VsComputer(), &talver::ComputerChoice::continueAsked,
                         [&](int level) {
                             if (!opponent.ContinueLast(direct.device, level))
                                 log.Write("computer", "no saved match to continue");
                         });
        std::optional<talver::BotMatch> bot;
        if (o.bot) bot.emplace(window, direct.device, direct.net.Layer(), *o.bot);
        if (!o.name.isEmpty()) {
            window.Model().setName(o.name);
            window.Model().nameNext();
            if (o.join || o.host) window.Model().directStart(o.host, o.host);
        }
        if (o.startupFigure) PrintStartupFigure(window.Window(), *o.startupFigure);
        talver::TerminationSignals termination([&](int signal) {
            code = 128 + signal;
            QGuiApplication::quit();
        });
        QGuiApplication::exec();
        if (bot && code == 0) code = bot->Finish();
        LeaveMatch(direct);
        window.Model().SetDevice(nullptr);
        window.Scale().SetStore(nullptr);
        window.Hints().SetStore(nullptr);
    }
    log.Unsubscribe(&log);
    return code;
}

// Watches a match file in the window until the player closes the watching.
int WatchMatch(talver::AppWindow& window, const QString& file) {
    const std::string work =
        (std::filesystem::temp_directory_path() /
         ("talver-watch-" + std::to_string(QCoreApplication::applicationPid())))
            .string();
    if (auto error = window.Watch().Open(file.toStdString(), work)) {
        std::fprintf(stderr, "talver: %s\n", error->c_str());
        return 1;
    }
    QObject::connect(&window.Watch(), &talver::WatchModel::closed, [] { QGuiApplication::quit(); });
    QGuiApplication::exec();
    if (window.Watch().Active()) window.Watch().close();
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return 0;
}

// The scripted lobby start the command line asks for; nullopt when it is not one.
std::optional<talver::LobbyAutoStart::Mode> LobbyStartOf(const QCommandLineParser& parser) {
    using Mode = talver::LobbyAutoStart::Mode;
    const bool join = parser.isSet("join-first");
    if (!parser.isSet("create")) return join ? Mode::JoinFirst : Mode::None;
    const QString side = parser.value("create");
    if (join || (side != "rkka" && side != "germany")) return std::nullopt;
    return side == "rkka" ? Mode::CreateRkka : Mode::CreateGermany;
}

}  // namespace

// The program's options, and Qt's own hidden from the help.
void DeclareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription("Тальвер: игра для двух игроков");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({"size", "Window size WxH (default 1280x720).", "WxH", "1280x720"});
    parser.addOption({"scale",
                      "Interface scale for this run (default: the stored one, which "
                      "Ctrl+plus, Ctrl+minus and Ctrl+0 change).",
                      "S", "1"});
    parser.addOption({"data-dir", "The device's data folder (default ~/.local/share/talver).",
                      "DIR", QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)});
    parser.addOption({"seed", "Seed of the device's random generator.", "N", "1"});
    parser.addOption(
        {"screenshots", "Play a scripted match and write its pictures into DIR.", "DIR"});
    parser.addOption({"name", "The player's name, confirmed at once.", "NAME"});
    parser.addOption(
        {"watch", "Watch the saved or finished match FILE again (the file is only read).", "FILE"});
    parser.addOption(
        {"frame-figures",
         "With --screenshots: print frame times of a map sweep and of the report typing."});
    parser.addOption({"check-layout",
                      "With --screenshots: check that no two texts overlap and none is cut in "
                      "any picture; exit 1 on a fault."});
    parser.addOption({"bench-frames",
                      "Print the figures: frame times of map sweeps, the start-up against a bare "
                      "window, the peak memory of a scripted match."});
    parser.addOption(
        {"startup-figure", "Print the time to the first frame of the name screen and quit."});
    parser.addOption({"bare",
                      "With --startup-figure: a bare Qt Quick window instead. Alone: a bare Qt "
                      "Quick window that stays open (the yardstick of the idle CPU)."});
    parser.addOption(
        {"join", "With --name: join the direct match on 127.0.0.1 as the Wehrmacht at once."});
    parser.addOption({"host", "With --name: create the direct match as the Red Army at once."});
    parser.addOption({"no-sound", "No music and no sounds."});
    parser.addOption({"services", "The lobby and relay services' URL for this run.", "URL"});
    parser.addOption({"ca-file", "The services' CA file (PEM) for this run.", "FILE"});
    parser.addOption(
        {"create", "With --name: create a lobby as rkka or germany once signed in.", "SIDE"});
    parser.addOption({"join-first", "With --name: join the oldest open lobby once listed."});
    parser.addOption({"bot",
                      "With --name: the self-play bot plays through the window, on game "
                      "time of its own; the database hash and a summary at the end."});
    parser.addOption(
        {"turns", "With --bot: 5 ends the match after turn 5, 10 plays on.", "N", "10"});
    parser.addOption({"max-seconds", "With --bot: give the match up after N seconds.", "N", "300"});
    parser.addOption(
        {"set-mail-pass", "Store the mail password read from standard input in the keychain."});
    parser.addOption(
        {"mail-setting", "Store a mail setting (MAIL_SMTP, MAIL_FROM, ...).", "KEY=VALUE"});
    talver::QtArguments::Declare(parser);
    // Qt's options are words after one dash: -platform offscreen.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

// A bare Qt Quick window, the yardstick of the figures. With `sinceStart`: the time from the
// start of main to its first frame, printed, and then the end; else it stays until closed.
int BareWindow(QSize size, const QElapsedTimer* sinceStart) {
    QQmlApplicationEngine engine;
    // Made at its size, as the program's window is (AppWindow), not resized once shown.
    engine.setInitialProperties({{"width", size.width()}, {"height", size.height()}});
    engine.loadData("import QtQuick\nimport QtQuick.Window\nWindow { visible: true }");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return 1;
    if (sinceStart) PrintStartupFigure(*window, *sinceStart);
    talver::TerminationSignals termination([](int) { QGuiApplication::quit(); });
    return QGuiApplication::exec();
}

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The version needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("talver %s\n", talver::ProgramVersion());
            return 0;
        }
    }
    talver::ProgramSound::ChooseMediaBackend();
    QCoreApplication::setApplicationName("talver");
    QCoreApplication::setApplicationVersion(talver::ProgramVersion());
    QCommandLineParser parser;
    DeclareOptions(parser);
    QStringList qtArguments;
    {
        // The options are read, and the help and the mail settings served, before anything
        // opens the display.
        QCoreApplication core(argc, argv);
        parser.process(core);
        if (parser.isSet("set-mail-pass")) {
            talver::Log log;
            talver::KeychainSecretStore keychain;
            return talver::MailSetup::SetPassword(std::cin, keychain, log);
        }
        if (parser.isSet("mail-setting")) {
            talver::QtSettings stored(SettingsFile(parser.value("data-dir")));
            return talver::MailSetup::SetSettings(parser.values("mail-setting"), stored);
        }
        qtArguments = talver::QtArguments::Of(parser, QCoreApplication::arguments().value(0));
    }

    const auto size = ParseSize(parser.value("size"));
    if (!size) {
        std::fprintf(stderr, "talver: --size is WxH, like 2340x1080\n");
        return 2;
    }
    bool ok = false;
    // The stored scale unless the command line gives one for this run.
    const auto scale = parser.isSet("scale")
                           ? talver::ScaleSetting::Parse(parser.value("scale").toStdString())
                           : talver::ScaleSetting::Stored(
                                 talver::QtSettings(SettingsFile(parser.value("data-dir"))));
    if (!scale) {
        std::fprintf(stderr, "talver: --scale is a number from 0.25 to 4\n");
        return 2;
    }
    const uint seed = parser.value("seed").toUInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "talver: --seed is a whole number\n");
        return 2;
    }
    const auto lobbyStart = LobbyStartOf(parser);
    if (!lobbyStart) {
        std::fprintf(stderr, "talver: --create is rkka or germany; --join-first goes without it\n");
        return 2;
    }
    const bool bot = parser.isSet("bot");
    std::optional<talver::BotMatchOptions> botOptions;
    if (bot) {
        const QString turns = parser.value("turns");
        const int maxSeconds = parser.value("max-seconds").toInt(&ok);
        if ((turns != "5" && turns != "10") || !ok || maxSeconds < 1) {
            std::fprintf(stderr, "talver: --turns is 5 or 10, --max-seconds a positive number\n");
            return 2;
        }
        botOptions = talver::BotMatchOptions{seed, maxSeconds, turns == "5"};
    }
    // Only Qt's own options reach the application object and its platform.
    talver::QtArguments qt(qtArguments);
    QGuiApplication app(qt.Argc(), qt.Argv());
    if (parser.isSet("bare"))
        return BareWindow(*size, parser.isSet("startup-figure") ? &sinceStart : nullptr);
    // The font is registered while the window's engine is made.
    talver::BundledFont font;
    const bool screenshots = parser.isSet("screenshots") || parser.isSet("bench-frames");
    // The screenshots are of scale 1 unless the command line asks for another.
    const double windowScale = screenshots && !parser.isSet("scale") ? 1.0 : *scale;
    talver::AppWindow window(*size, windowScale, !screenshots && !bot, &font);
    if (!window.Ok()) {
        std::fprintf(stderr, "talver: the window could not be created\n");
        return 1;
    }
    if (parser.isSet("bench-frames"))
        return talver::FrameBench::Run(window, *size, QCoreApplication::applicationFilePath());
    if (screenshots) {
        return talver::ScreenshotRun::Run(window, parser.value("screenshots"),
                                          parser.isSet("frame-figures"),
                                          parser.isSet("check-layout"));
    }
    if (parser.isSet("watch")) return WatchMatch(window, parser.value("watch"));
    PlayOptions play;
    play.dataDir = parser.value("data-dir");
    play.seed = seed;
    play.name = parser.value("name");
    play.join = parser.isSet("join");
    play.host = parser.isSet("host");
    play.sound = !parser.isSet("no-sound");
    if (parser.isSet("services")) play.services = parser.value("services").toStdString();
    if (parser.isSet("ca-file")) play.caFile = parser.value("ca-file").toStdString();
    play.lobbyStart = *lobbyStart;
    // The start-up figure goes the whole way a player's start goes, to the name screen.
    if (parser.isSet("startup-figure")) play.startupFigure = &sinceStart;
    play.bot = botOptions;
    return Play(window, play);
}
