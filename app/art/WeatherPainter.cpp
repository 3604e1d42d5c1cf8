/*
 * Draws a small winter landscape for one kind of weather on a field of 256 by 128 units, fitted
 * into the caller's rectangle. Paint picks a palette, paints the land from back to front and then
 * lays the weather over it, both clipped to a rounded panel whose border comes last. The helpers
 * share the painter's state, so the pen that one step leaves is the pen the next one draws with.
 */
#include "app/art/WeatherPainter.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <cmath>

#include "app/art/ArtFrame.h"

namespace talver {

namespace {

// The curves and shapes below use plain numbers made for this field, such as the 256 where the
// curves end, so a new W or H means reworking them too.
constexpr qreal W = 256, H = 128;

struct Look {
    QColor skyTop, skyLow;  // the sky from the top down to the horizon
    QColor far, near;       // the distant hills and the near snow
    QColor wood;            // the pines
};

// A value outside the four named ones gets the cloudy palette, while Sky draws nothing over the
// land for it.
Look LookOf(Weather w) {
    switch (w) {
        case Weather::Snow:
            return {QColor("#6f7c8c"), QColor("#8d99a6"), QColor("#c5ced8"), QColor("#e9eef3"),
                    QColor("#2f4a3c")};
        case Weather::Cold:
            return {QColor("#2f6fb4"), QColor("#74a9dc"), QColor("#d3e6f5"), QColor("#f4f9fd"),
                    QColor("#1f4a3a")};
        case Weather::Fog:
            return {QColor("#b9c1c8"), QColor("#cdd3d8"), QColor("#d9dee2"), QColor("#e9ecee"),
                    QColor("#6f8078")};
        case Weather::Cloudy:
        default:
            return {QColor("#8ea3b8"), QColor("#b3c2d0"), QColor("#d0dae3"), QColor("#eef2f5"),
                    QColor("#2c4a3a")};
    }
}

// Needs the pen switched off by the caller, or the four overlapping ellipses would show outlines
// instead of merging into one shape.
void Cloud(QPainter& p, QPointF at, qreal size, const QColor& colour) {
    p.setBrush(colour);
    p.drawEllipse(at, size * 1.1, size * 0.55);
    p.drawEllipse(at + QPointF(-size * 0.55, size * 0.05), size * 0.6, size * 0.45);
    p.drawEllipse(at + QPointF(size * 0.2, -size * 0.3), size * 0.6, size * 0.5);
    p.drawEllipse(at + QPointF(size * 0.75, 0), size * 0.5, size * 0.4);
}

// Three overlapping triangles without a trunk: the tiers start 0, 0.25h and 0.5h below the tip and
// are 0.45h tall, so the lowest ends 0.05h above the foot. The pen must be off here too.
void Pine(QPainter& p, QPointF foot, qreal h, const QColor& green, bool frosted) {
    p.setBrush(green);
    for (int tier = 0; tier < 3; ++tier) {
        const qreal top = foot.y() - h + tier * h * 0.25, base = top + h * 0.45;
        const qreal half = h * (0.18 + tier * 0.07);
        p.drawPolygon(
            QPolygonF({{foot.x(), top}, {foot.x() + half, base}, {foot.x() - half, base}}));
    }
    if (frosted) {
        p.setBrush(QColor(255, 255, 255, 200));
        const qreal top = foot.y() - h;
        p.drawPolygon(QPolygonF({{foot.x(), top},
                                 {foot.x() + h * 0.08, top + h * 0.12},
                                 {foot.x() - h * 0.08, top + h * 0.12}}));
    }
}

void Landscape(QPainter& p, const Look& look, Weather w) {
    p.setPen(Qt::NoPen);
    QLinearGradient sky(QPointF(0, 0), QPointF(0, H * 0.6));
    sky.setColorAt(0, look.skyTop);
    sky.setColorAt(1, look.skyLow);
    p.setBrush(sky);
    p.drawRect(QRectF(0, 0, W, H));
    // Has to come before the hills: the lowest ray ends at y 64, and the ridge, at about y 60
    // there, hides its tip.
    if (w == Weather::Cold) {
        // The low winter sun with short rays.
        const QPointF sun(196, 34);
        p.setPen(QPen(QColor("#fff4c2"), 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 12; ++i) {
            const qreal a = i * M_PI / 6;
            p.drawLine(sun + QPointF(22 * std::cos(a), 22 * std::sin(a)),
                       sun + QPointF(30 * std::cos(a), 30 * std::sin(a)));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#fff4c2"));
        p.drawEllipse(sun, 17, 17);
    }
    QPainterPath hills(QPointF(0, 78));
    hills.cubicTo(QPointF(50, 58), QPointF(90, 70), QPointF(130, 66));
    hills.cubicTo(QPointF(170, 62), QPointF(210, 52), QPointF(256, 70));
    hills.lineTo(W, H);
    hills.lineTo(0, H);
    p.setBrush(look.far);
    p.drawPath(hills);
    // The wood on the far slope and a roof of the village.
    const bool frosted = w == Weather::Cold || w == Weather::Snow;
    // The first pair sets the type for the whole list, so it must stay written with doubles.
    // Taller trees stand slightly higher: the foot is at 86.3 for h 38 and at 88.1 for h 26.
    for (const auto& [x, h] : {std::pair{22.0, 30.0},
                               {36.0, 38.0},
                               {50.0, 28.0},
                               {150.0, 26.0},
                               {163.0, 34.0},
                               {176.0, 30.0},
                               {226.0, 36.0},
                               {240.0, 28.0}})
        Pine(p, QPointF(x, 92 - h * 0.15), h, look.wood, frosted);
    p.setBrush(QColor("#7a5a3c"));
    p.drawRect(QRectF(92, 80, 30, 14));
    p.setBrush(QColor("#f6f8fa"));
    p.drawPolygon(QPolygonF({{88, 81}, {107, 68}, {126, 81}}));
    p.setBrush(QColor("#ffd870"));
    p.drawRect(QRectF(102, 84, 7, 6));
    QPainterPath snow(QPointF(0, 100));
    snow.cubicTo(QPointF(60, 88), QPointF(150, 104), QPointF(256, 92));
    snow.lineTo(W, H);
    snow.lineTo(0, H);
    p.setBrush(look.near);
    p.drawPath(snow);
}

void Sky(QPainter& p, Weather w) {
    p.setPen(Qt::NoPen);
    switch (w) {
        case Weather::Cloudy:
            Cloud(p, QPointF(62, 30), 30, QColor("#eef1f4"));
            Cloud(p, QPointF(170, 22), 26, QColor("#dfe5ea"));
            Cloud(p, QPointF(232, 44), 18, QColor("#eef1f4"));
            break;
        case Weather::Snow: {
            Cloud(p, QPointF(50, 16), 36, QColor("#5b6775"));
            Cloud(p, QPointF(150, 12), 40, QColor("#626e7c"));
            Cloud(p, QPointF(238, 18), 30, QColor("#5b6775"));
            // Flakes on a fixed scatter, so the panel is the same every time.
            p.setBrush(Qt::white);
            // The fractions of these multiples spread the flakes evenly without a random
            // generator. For i = 1, x is 0.618 * 256 = 158.2 and y is 24 + 0.055 * 100 = 29.5. As
            // y stays below 124, the largest radius, 2.8, still clears the bottom edge.
            for (int i = 0; i < 70; ++i) {
                const qreal x = std::fmod(i * 0.6180339887, 1.0) * W;
                const qreal y = 24 + std::fmod(i * 0.7548776662 + 0.3, 1.0) * (H - 28);
                const qreal size = 1.6 + (i % 3) * 0.6;
                p.drawEllipse(QPointF(x, y), size, size);
            }
            break;
        }
        case Weather::Cold: {
            // A frost crystal: six arms with side twigs.
            const QPointF c(58, 38);
            p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 6; ++i) {
                const qreal a = i * M_PI / 3;
                const QPointF dir(std::cos(a), std::sin(a)), side(-dir.y(), dir.x());
                p.drawLine(c, c + dir * 24);
                // Twigs leave the arm at 11 and 18 and run 6 outward and 6 sideways, so the outer
                // pair ends level with the arm's tip at 24.
                for (const qreal t : {11.0, 18.0}) {
                    p.drawLine(c + dir * t, c + dir * (t + 6) + side * 6);
                    p.drawLine(c + dir * t, c + dir * (t + 6) - side * 6);
                }
            }
            break;
        }
        case Weather::Fog:
            // Each lower band starts further right, at -5.5, -1, 4 and 8.5, and all of them run
            // past the right edge, where the clip cuts them.
            for (const auto& [y, a] :
                 {std::pair{58.0, 150}, {76.0, 185}, {96.0, 165}, {114.0, 130}}) {
                p.setBrush(QColor(246, 248, 249, a));
                p.drawRoundedRect(QRectF(-20 + y / 4, y, 300, 12), 6, 6);
            }
            break;
    }
}

}  // namespace

void WeatherPainter::Paint(QPainter& p, const QRectF& r, Weather weather) {
    ArtFrame frame(p, r, W, H);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(0, 0, W, H), 12, 12);
    // Save and restore keep the clip to the two layers. The border is 3 wide and centred on the
    // panel's edge, so the clip would cut away its outer half.
    p.save();
    p.setClipPath(panel);
    const Look look = LookOf(weather);
    Landscape(p, look, weather);
    Sky(p, weather);
    p.restore();
    p.setPen(QPen(QColor("#1d2329"), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(panel);
}

}  // namespace talver
