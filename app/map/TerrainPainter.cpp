#include "app/map/TerrainPainter.h"

#include <QPainterPath>
#include <QPolygonF>

#include "core/data/Scenario.h"
#include "core/game/Functions.h"
#include "core/screens/HexPicture.h"

namespace talver {

namespace {

const std::vector<ScenarioHex>& Hexes() {
    static const std::vector<ScenarioHex> hexes = Scenario::Hexes();
    return hexes;
}

QPointF P(Vector2 v) {
    return {v.x, v.y};
}

QPolygonF HexPolygon(Vector2 centre, qreal shrink = 1.0) {
    QPolygonF poly;
    for (int i = 0; i < 6; ++i) {
        const Vector2 v = Functions::GetVertex(centre, i);
        poly << P(centre) + (P(v) - P(centre)) * shrink;
    }
    return poly;
}

QRectF HexBounds(Vector2 c) {
    return {c.x - Functions::HexWidth * 0.6, c.y - Functions::HexHeight * 0.6,
            Functions::HexWidth * 1.2, Functions::HexHeight * 1.2};
}

// A faint variation of the snow from hex to hex, always the same for a hex.
QColor Snow(int hex) {
    const int n = (hex * 7919 + 13) % 17;
    return QColor::fromRgb(236 - n / 2, 241 - n / 3, 245);
}

// A road reads as a track in the snow, under the counters and the marks: thin and pale.
constexpr qreal kRoadWidth = 15;

// One road segment between two hex centres.
void PaintRoad(QPainter& p, QPointF from, QPointF to) {
    p.setPen(QPen(QColor("#a58a6a"), kRoadWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
}

void PaintRoads(QPainter& p, const QRectF& visible) {
    constexpr qreal width = kRoadWidth;
    for (const ScenarioHex& h : Hexes()) {
        if (!h.is_road) continue;
        const QPointF c = P(Functions::HexToPixel(h.id));
        for (int nei : Functions::GetNeighbours(h.id)) {
            if (nei <= h.id || !Hexes()[nei].is_road) continue;
            // Every segment meeting the part drawn, whichever of its hexes lies there.
            const QPointF n = P(Functions::HexToPixel(nei));
            const QRectF box = QRectF(c, n).normalized().adjusted(-width, -width, width, width);
            if (visible.intersects(box)) PaintRoad(p, c, n);
        }
    }
}

void PaintFort(QPainter& p, Vector2 c) {
    // A line of earthworks below the counter, its teeth toward the bottom of the hex.
    const qreal y = c.y - 128, x0 = c.x - 96;
    const QColor earth("#5a4632");
    p.setPen(QPen(earth, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(x0, y), QPointF(x0 + 192, y));
    p.setPen(Qt::NoPen);
    p.setBrush(earth);
    for (int i = 0; i < 5; ++i) {
        const qreal x = x0 + 10 + i * 43;
        p.drawPolygon(QPolygonF({QPointF(x, y), QPointF(x + 26, y), QPointF(x + 13, y - 26)}));
    }
}

// A house with a pitched roof, its floor centred at (x, y).
void PaintHouse(QPainter& p, qreal x, qreal y, qreal w, qreal h, QColor wall, QColor roof,
                qreal line) {
    p.setPen(QPen(QColor("#4a3f36"), line, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(wall);
    p.drawRect(QRectF(x - w / 2, y, w, h));
    p.setBrush(roof);
    p.drawPolygon(QPolygonF(
        {QPointF(x - w / 2 - 5, y + h), QPointF(x + w / 2 + 5, y + h), QPointF(x, y + h + w / 2)}));
}

// Above the counter: a village is two small grey houses, quiet beside the pieces; a city is a
// built-up block of red roofs around a church tower, standing apart from the villages.
void PaintHouses(QPainter& p, Vector2 c, bool city) {
    const qreal y = c.y + 114;
    if (!city) {
        for (const qreal dx : {-17.0, 17.0})
            PaintHouse(p, c.x + dx, y, 24, 20, QColor("#c9bba8"), QColor("#7d6f63"), 4);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 170, 130, 110));
    p.drawRoundedRect(QRectF(c.x - 130, y - 10, 260, 92), 18, 18);
    for (const qreal dx : {-100.0, -64.0, 64.0, 100.0})
        PaintHouse(p, c.x + dx, y, 30, 30, QColor("#e4d6bf"), QColor("#a4402c"), 5);
    for (const qreal dx : {-34.0, 34.0})
        PaintHouse(p, c.x + dx, y + 26, 26, 24, QColor("#e4d6bf"), QColor("#8f3624"), 5);
    p.setPen(QPen(QColor("#4a3f36"), 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(QColor("#efe6d2"));
    p.drawRect(QRectF(c.x - 13, y, 26, 56));
    p.setBrush(QColor("#4f7a52"));
    p.drawPolygon(
        QPolygonF({QPointF(c.x - 17, y + 56), QPointF(c.x + 17, y + 56), QPointF(c.x, y + 94)}));
}

void PaintHonour(QPainter& p, Vector2 c, int honour) {
    const QRectF disc(c.x - 182, c.y - 34, 68, 68);  // left of the counter
    p.setPen(QPen(QColor("#5a4500"), 6));
    p.setBrush(QColor("#e8c33a"));
    p.drawEllipse(disc);
    p.save();
    p.translate(disc.center());
    p.scale(1, -1);
    QFont f("DejaVu Sans");
    f.setPixelSize(52);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor("#2b2100"));
    p.drawText(QRectF(-40, -40, 80, 80), Qt::AlignCenter, QString::number(honour));
    p.restore();
}

void PaintReinforcement(QPainter& p, Vector2 c, Side side) {
    const QColor colour = side == Side::RKKA ? QColor("#b23a26") : QColor("#2f3d4a");
    p.setPen(QPen(colour, 14, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(HexPolygon(c, 0.86));
}

}  // namespace

void TerrainPainter::PaintGround(QPainter& p, const QRectF& visible) {
    p.setPen(QPen(QColor("#aab8c2"), 5));
    for (const ScenarioHex& h : Hexes()) {
        const Vector2 c = Functions::HexToPixel(h.id);
        if (!visible.intersects(HexBounds(c))) continue;
        p.setBrush(Snow(h.id));
        p.drawPolygon(HexPolygon(c));
    }
    PaintRoads(p, visible);
    for (const ScenarioHex& h : Hexes()) {
        const Vector2 c = Functions::HexToPixel(h.id);
        if (!visible.intersects(HexBounds(c))) continue;
        if (h.reinforcement != Side::None) PaintReinforcement(p, c, h.reinforcement);
        if (h.fort == FortTypes::Fort) PaintFort(p, c);
        if (h.fort == FortTypes::Town) PaintHouses(p, c, false);
        if (h.fort == FortTypes::City) PaintHouses(p, c, true);
        if (h.honor > 0) PaintHonour(p, c, h.honor);
    }
}

void TerrainPainter::PaintSample(QPainter& p, Vector2 c, Feature feature) {
    p.setPen(QPen(QColor("#aab8c2"), 5));
    p.setBrush(Snow(0));
    const QPolygonF hex = HexPolygon(c);
    p.drawPolygon(hex);
    switch (feature) {
        case Feature::Plain:
            break;
        case Feature::Road: {
            // A road crossing the hex from one neighbour to the one opposite.
            p.save();
            QPainterPath clip;
            clip.addPolygon(hex);
            p.setClipPath(clip);
            PaintRoad(p, QPointF(c.x - Functions::HexWidth, c.y),
                      QPointF(c.x + Functions::HexWidth, c.y));
            p.restore();
            break;
        }
        case Feature::Village:
            PaintHouses(p, c, false);
            break;
        case Feature::City:
            PaintHouses(p, c, true);
            break;
        case Feature::Fort:
            PaintFort(p, c);
            break;
        case Feature::Honour:
            PaintHonour(p, c, 2);
            break;
        case Feature::ReinforcementRkka:
            PaintReinforcement(p, c, Side::RKKA);
            break;
        case Feature::ReinforcementGermany:
            PaintReinforcement(p, c, Side::Germany);
            break;
    }
}

void TerrainPainter::PaintOverlay(QPainter& p, Vector2 centre, Color col) {
    if (col.a <= 0.01f) {
        // The battle area: the cell itself stays clear, its rim is lit.
        p.setPen(QPen(QColor("#d9a93a"), 18));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(HexPolygon(centre, 0.97));
        return;
    }
    // The rules' overlay colours in the map's winter palette: a wash of the colour and a rim of
    // its darker tone, so that a lit hex reads without drowning its marks.
    struct Tone {
        Color rule;
        QColor fill, rim;
    };
    static const Tone tones[] = {
        {HexPicture::ColorOf(HexTypes::Available), QColor(222, 184, 74, 105), QColor("#b8902c")},
        {HexPicture::ColorOf(HexTypes::Selected), QColor(104, 158, 84, 125), QColor("#4f7d3c")},
        {HexPicture::ColorOf(HexTypes::Attacked), QColor(192, 82, 60, 105), QColor("#a03a26")},
        {HexPicture::ColorOf(HexTypes::Dark), QColor(58, 68, 80, 120), QColor(0, 0, 0, 0)},
    };
    for (const Tone& t : tones) {
        if (!(t.rule == col)) continue;
        p.setPen(t.rim.alpha() > 0 ? QPen(t.rim, 10) : QPen(Qt::NoPen));
        p.setBrush(t.fill);
        p.drawPolygon(HexPolygon(centre, 0.95));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(col.r, col.g, col.b, std::min(1.0f, col.a * 1.3f)));
    p.drawPolygon(HexPolygon(centre, 0.97));
}

}  // namespace talver
