// talver: the game's window. `talver [--size WxH] [--scale S] [--data-dir DIR] [--seed N]` plays
// on this device, its match set up by the direct start over UDP; `talver --screenshots DIR
// [--size WxH]` plays a scripted match of two devices in this process and writes a picture of
// each state into DIR.
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <cstdio>
#include <optional>

#include "app/AppWindow.h"
#include "app/ScreenshotRun.h"
#include "app/WindowScreenshot.h"
#include "client/device/DirectDevice.h"
#include "client/platform/QtMessageLog.h"
#include "client/platform/QtSettings.h"
#include "client/platform/TerminationSignals.h"
#include "core/platform/Log.h"
#include "mail/CurlMailer.h"

namespace {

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
};

// Leaves a running match as the quit button does and lets the network drain for a moment.
void LeaveMatch(talver::DirectDevice& direct) {
    talver::Device& d = direct.device;
    if (!d.game.Data || !d.screenMain.screen.shown) return;
    d.game.Quit();
    QElapsedTimer clock;
    clock.start();
    while (direct.net.Layer().Draining() && clock.elapsed() < 2000) {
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
        // Qt's messages go to the log file too; the mail password comes from the environment
        // until the program keeps it in the platform's keychain.
        talver::QtMessageLog qtMessages(log);
        talver::CurlMailer mailer;
        talver::WindowScreenshot screenshot(window.Window());
        QDir().mkpath(o.dataDir);
        talver::QtSettings settings(o.dataDir.toStdString() + "/settings.ini");
        talver::DirectDevice direct(o.dataDir.toStdString(), log, o.seed, {}, &mailer, &screenshot,
                                    nullptr, &settings);
        direct.device.game.StartUp();
        direct.device.screenName.Open();
        window.Model().SetDevice(&direct.device);
        if (!o.name.isEmpty()) {
            window.Model().setName(o.name);
            window.Model().nameNext();
            if (o.join || o.host) window.Model().directStart(o.host, o.host);
        }
        talver::TerminationSignals termination([&](int signal) {
            code = 128 + signal;
            QGuiApplication::quit();
        });
        QGuiApplication::exec();
        LeaveMatch(direct);
        window.Model().SetDevice(nullptr);
    }
    log.Unsubscribe(&log);
    return code;
}

}  // namespace

// The time from the start of main to the first frame of a window, printed, and then the end.
int StartupFigure(QQuickWindow& window, const QElapsedTimer& sinceStart) {
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        std::printf("startup_ms %.1f\n", static_cast<double>(sinceStart.nsecsElapsed()) / 1e6);
        QGuiApplication::quit();
    });
    return QGuiApplication::exec();
}

int BareWindowFigure(QSize size, const QElapsedTimer& sinceStart) {
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Window\nWindow { visible: true }");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return 1;
    window->resize(size);
    return StartupFigure(*window, sinceStart);
}

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("talver");
    QCommandLineParser parser;
    parser.setApplicationDescription("Талвер: игра для двух игроков");
    parser.addHelpOption();
    parser.addOption({"size", "Window size WxH (default 1280x720).", "WxH", "1280x720"});
    parser.addOption({"scale", "Interface scale (default 1).", "S", "1"});
    parser.addOption(
        {"data-dir", "The device's data folder (default data/app).", "DIR", "data/app"});
    parser.addOption({"seed", "Seed of the device's random generator.", "N", "1"});
    parser.addOption(
        {"screenshots", "Play a scripted match and write its pictures into DIR.", "DIR"});
    parser.addOption({"name", "The player's name, confirmed at once.", "NAME"});
    parser.addOption(
        {"frame-figures",
         "With --screenshots: print frame times of a map sweep and of the report typing."});
    parser.addOption(
        {"startup-figure", "Print the time to the first frame of the name screen and quit."});
    parser.addOption({"bare", "With --startup-figure: a bare Qt Quick window instead."});
    parser.addOption(
        {"join", "With --name: join the direct match on 127.0.0.1 as the Wehrmacht at once."});
    parser.addOption({"host", "With --name: create the direct match as the Red Army at once."});
    parser.process(app);

    const auto size = ParseSize(parser.value("size"));
    if (!size) {
        std::fprintf(stderr, "talver: --size is WxH, like 2340x1080\n");
        return 2;
    }
    bool ok = false;
    const double scale = parser.value("scale").toDouble(&ok);
    if (!ok || scale < 0.25 || scale > 4) {
        std::fprintf(stderr, "talver: --scale is a number from 0.25 to 4\n");
        return 2;
    }
    const uint seed = parser.value("seed").toUInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "talver: --seed is a whole number\n");
        return 2;
    }
    if (parser.isSet("startup-figure") && parser.isSet("bare"))
        return BareWindowFigure(*size, sinceStart);
    talver::AppWindow::UseBundledFont();
    const bool screenshots = parser.isSet("screenshots");
    talver::AppWindow window(*size, screenshots ? 1.0 : scale, !screenshots);
    if (!window.Ok()) {
        std::fprintf(stderr, "talver: the window could not be created\n");
        return 1;
    }
    if (screenshots) {
        return talver::ScreenshotRun::Run(window, parser.value("screenshots"),
                                          parser.isSet("frame-figures"));
    }
    if (parser.isSet("startup-figure")) {
        talver::Log log;
        talver::DirectDevice direct(parser.value("data-dir").toStdString(), log, seed);
        direct.device.game.StartUp();
        direct.device.screenName.Open();
        window.Model().SetDevice(&direct.device);
        const int code = StartupFigure(window.Window(), sinceStart);
        window.Model().SetDevice(nullptr);
        return code;
    }
    return Play(window, {parser.value("data-dir"), seed, parser.value("name"), parser.isSet("join"),
                         parser.isSet("host")});
}
