// talver_icon OUT.png SIZE: draws the program's icon, a red star on a pale hex over a field
// of olive green, as a square PNG of SIZE pixels.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Corners of a regular polygon, the first at angle turn. Qt's y axis points down, so angles run
// clockwise; six corners with turn 0 put one at the right and one at the left.
QPolygonF Ring(QPointF centre, double radius, int corners, double turn) {
    QPolygonF p;
    for (int i = 0; i < corners; ++i) {
        const double a = turn + 2 * std::numbers::pi * i / corners;
        p << centre + QPointF(radius * std::cos(a), radius * std::sin(a));
    }
    return p;
}

// Ten points 36 degrees apart, alternating outer and inner radius. The first is an outer one at
// -90 degrees, which is straight up.
QPolygonF Star(QPointF centre, double outer, double inner) {
    QPolygonF p;
    for (int i = 0; i < 10; ++i) {
        const double a = -std::numbers::pi / 2 + std::numbers::pi * i / 5;
        const double r = i % 2 ? inner : outer;
        p << centre + QPointF(r * std::cos(a), r * std::sin(a));
    }
    return p;
}

QImage Icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates are laid out on a 256-unit square: at size 64, s is 0.25 and the field starts 2
    // pixels in.
    const double s = size / 256.0;
    const QPointF c(128 * s, 128 * s);
    QPainterPath field;
    field.addRoundedRect(QRectF(8 * s, 8 * s, 240 * s, 240 * s), 40 * s, 40 * s);
    p.fillPath(field, QColor("#4b5a32"));
    p.setPen(QPen(QColor("#2a3320"), 10 * s));
    p.setBrush(QColor("#f4ecd8"));
    p.drawPolygon(Ring(c, 100 * s, 6, 0));
    p.setPen(QPen(QColor("#7a1410"), 4 * s));
    p.setBrush(QColor("#c4281c"));
    p.drawPolygon(Star(c + QPointF(0, 4 * s), 74 * s, 30 * s));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede QGuiApplication, which picks its platform plugin on construction; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A wrong argument count or non-numeric text gives 0, which the range check refuses.
    const int size = argc == 3 ? std::atoi(argv[2]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: talver_icon OUT.png SIZE (16 to 1024)\n");
        return 2;
    }
    return Icon(size).save(argv[1]) ? 0 : 1;
}
