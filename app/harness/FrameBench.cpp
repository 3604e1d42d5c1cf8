#include "app/harness/FrameBench.h"

#include <sys/resource.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "app/harness/Percentiles.h"
#include "app/harness/ScreenshotRun.h"

namespace talver {

namespace {

constexpr int kStartupRuns = 7;

// The start-up figure of one start of the program; negative, with the reason on standard
// error, when it printed none.
double StartupOnce(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.start(program, arguments);
    if (!child.waitForFinished(30000)) {
        std::fprintf(stderr, "bench: a start-up run did not end within 30 s\n");
        child.kill();
        child.waitForFinished();
        return -1;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf("startup_ms ");
    if (at < 0) return -1;
    bool ok = false;
    const double ms = out.mid(at + 11).section('\n', 0, 0).trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

// Starts of the program and of a bare window, taken in turns, and their medians.
bool StartupFigures(QSize size, const QString& program) {
    QTemporaryDir data;
    const QString wh = QString("%1x%2").arg(size.width()).arg(size.height());
    std::vector<double> ours, bare;
    for (int i = 0; i < kStartupRuns; ++i) {
        const double a =
            StartupOnce(program, {"--startup-figure", "--size", wh, "--data-dir", data.path()});
        const double b = StartupOnce(program, {"--startup-figure", "--bare", "--size", wh});
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench: a start-up run printed no figure\n");
            return false;
        }
        ours.push_back(a);
        bare.push_back(b);
    }
    const double a = Percentiles::Of(ours).p50, b = Percentiles::Of(bare).p50;
    std::printf("startup_ms talver=%.1f bare=%.1f ratio=%.2f runs=%d\n", a, b, a / b, kStartupRuns);
    std::fflush(stdout);
    return true;
}

}  // namespace

int FrameBench::Run(AppWindow& window, QSize size, const QString& program) {
    if (!StartupFigures(size, program)) return 1;
    QTemporaryDir shots;
    const int code = ScreenshotRun::Run(window, shots.path(), true);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The whole scripted match: two devices and the window in this process.
    std::printf("peak_rss_mb %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return code;
}

}  // namespace talver
