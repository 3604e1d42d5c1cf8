// talver_art_tool: `icons DIR SIZE...` writes the program's icon as DIR/hicolor/NxN/apps/talver.png
// for each size and as DIR/hicolor/scalable/apps/talver.svg; `sheet FILE` writes every picture of
// the catalogue side by side, each at its natural size and at a small size, for looking at them;
// `render NAME W H FILE` one picture.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>

#include "app/art/ArtCatalog.h"
#include "app/art/IconPicture.h"

namespace {

// Returns the program's exit code and stops at the first failure, leaving the files already
// written in place. The result of mkpath is not checked: a folder that could not be made shows
// when its file fails to open or save.
int Icons(const QString& dir, int count, char** sizes) {
    const QString scalable = dir + "/hicolor/scalable/apps";
    QDir().mkpath(scalable);
    QFile svg(scalable + "/talver.svg");
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(talver::IconPicture::Svg().toUtf8()) < 0) {
        std::fprintf(stderr, "talver_art_tool: cannot write the scalable icon\n");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        // Text that is no number becomes 0, for which Render gives a null image, so it ends in the
        // error below as 0x0.
        const int s = std::atoi(sizes[i]);
        const QImage icon = talver::ArtCatalog::Render("icon", {s, s});
        const QString folder = QString("%1/hicolor/%2x%2/apps").arg(dir).arg(s);
        QDir().mkpath(folder);
        if (icon.isNull() || !icon.save(folder + "/talver.png")) {
            std::fprintf(stderr, "talver_art_tool: cannot write the %dx%d icon\n", s, s);
            return 1;
        }
    }
    return 0;
}

int Sheet(const QString& file) {
    const auto& all = talver::ArtCatalog::All();
    // kRow counts the pictures in a row, each taking two cells side by side. The number of rows
    // rounds up: 7 pictures need (7 + 2) / 3 = 3 rows, and the one at index 4 starts at x 840, y
    // 420.
    constexpr int kCell = 420, kRow = 3;
    QImage sheet(kCell * kRow * 2, kCell * int((all.size() + kRow - 1) / kRow),
                 QImage::Format_ARGB32);
    sheet.fill(QColor("#efe6d2"));
    QPainter p(&sheet);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const int x = int(i % kRow) * kCell * 2, y = int(i / kRow) * kCell;
        const QSize natural = all[i].natural;
        p.drawImage(x + 10, y + 30, talver::ArtCatalog::Render(all[i].name));
        // Scaled to a height of 64, so 256x128 becomes 128x64; drawn once on the light sheet and
        // once on a dark ground.
        const QSize small = natural * (64.0 / natural.height());
        p.drawImage(x + kCell + 20, y + 30, talver::ArtCatalog::Render(all[i].name, small));
        p.fillRect(x + kCell + 20, y + 130, small.width(), small.height(), QColor("#1d2329"));
        p.drawImage(x + kCell + 20, y + 130, talver::ArtCatalog::Render(all[i].name, small));
        p.setPen(Qt::black);
        p.drawText(x + 10, y + 20, QString::fromStdString(all[i].name));
    }
    p.end();
    return sheet.save(file) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before Sheet draws text. It also takes Qt's own options out of argc and argv, so
    // the counts below see only the rest.
    QGuiApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    // With `icons DIR 16 32` argc is 5, which leaves 5 - 3 = 2 sizes from argv[3] on.
    if (mode == "icons" && argc > 3)
        return Icons(QString::fromLocal8Bit(argv[2]), argc - 3, argv + 3);
    if (mode == "sheet" && argc == 3) return Sheet(QString::fromLocal8Bit(argv[2]));
    if (mode == "render" && argc == 6) {
        const QImage image =
            talver::ArtCatalog::Render(argv[2], {std::atoi(argv[3]), std::atoi(argv[4])});
        return !image.isNull() && image.save(QString::fromLocal8Bit(argv[5])) ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: talver_art_tool icons DIR SIZE... | sheet FILE | render NAME W H FILE\n");
    // 2 means wrong arguments, 1 a picture that could not be drawn or written.
    return 2;
}
