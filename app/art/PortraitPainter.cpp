/*
 * Paints two portraits in a 300 x 400 box, layer over layer from the backdrop to the headgear.
 * Rkka and Germany each open an ArtFrame and call shared helpers with their own colours and face
 * measures, adding their own details in between. The helpers share the painter's state: Backdrop
 * sets a clip for the rest of the portrait and turns the pen off, and several later shapes count
 * on having no pen. The order of calls thus decides both what is covered and what gets an outline.
 */
#include "app/art/PortraitPainter.h"

#include <QPainterPath>

#include "app/art/ArtFrame.h"
#include "app/art/EmblemPainter.h"

namespace talver {

namespace {

// Many coordinates below are written around x 150, half of W, as the line of symmetry, so changing
// W alone would not move the figure.
constexpr qreal W = 300, H = 400;

// What sets one face apart from the other.
struct Face {
    // Both portraits fill this struct by position, so reordering fields of the same type would
    // silently swap colours or measures.
    QColor skin, shade, brow, hair;
    qreal halfWidth;  // at the cheekbones
    qreal chin;       // y of the chin
    qreal browWidth;  // thickness of the brows
};

QPainterPath FacePath(const Face& f) {
    // With halfWidth 60 the face runs from x 90 to 210. The control points lie straight above and
    // below the cheekbones and level with the chin and the top, which keeps the joints smooth;
    // move them together with their end points.
    const qreal l = 150 - f.halfWidth, r = 150 + f.halfWidth;
    QPainterPath path(QPointF(l, 178));
    path.cubicTo(QPointF(l, 238), QPointF(122, f.chin), QPointF(150, f.chin));
    path.cubicTo(QPointF(178, f.chin), QPointF(r, 238), QPointF(r, 178));
    path.cubicTo(QPointF(r, 138), QPointF(184, 122), QPointF(150, 122));
    path.cubicTo(QPointF(116, 122), QPointF(l, 138), QPointF(l, 178));
    return path;
}

// The ground and a halo behind the head; everything after it stays inside the rounded frame.
void Backdrop(QPainter& p, const QColor& ground, const QColor& halo) {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, W, H), 18, 18);
    // No state is saved here, so the clip lasts until the caller's ArtFrame restores the painter.
    // Intersecting respects a clip that the painter already had.
    p.setClipPath(frame, Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawPath(frame);
    p.setBrush(halo);
    p.drawEllipse(QPointF(150, 196), 128, 128);
}

// The shoulders and the opening of the coat or tunic down to the frame's bottom.
void Shoulders(QPainter& p, const QColor& cloth) {
    // Filled without an outline because Backdrop turned the pen off. The straight edge at y 282
    // covers the end of the neck, which reaches down to 294.
    QPainterPath body(QPointF(0, H));
    body.lineTo(0, 350);
    body.cubicTo(QPointF(8, 308), QPointF(50, 292), QPointF(112, 282));
    body.lineTo(188, 282);
    body.cubicTo(QPointF(250, 292), QPointF(292, 308), QPointF(W, 350));
    body.lineTo(W, H);
    body.closeSubpath();
    p.setBrush(cloth);
    p.drawPath(body);
}

void Lapels(QPainter& p, const QColor& cloth, const QColor& piping) {
    // s mirrors the shape about x 150: the first corner falls at 110 on one side and 190 on the
    // other.
    for (const qreal s : {-1.0, 1.0}) {
        const QPolygonF lapel(
            {{150 + s * 40, 280}, {150 + s * 2, 372}, {150 + s * 24, 384}, {150 + s * 86, 300}});
        p.setPen(QPen(piping, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(cloth);
        p.drawPolygon(lapel);
    }
    p.setPen(Qt::NoPen);
}

void ShoulderBoards(QPainter& p, const QColor& field, const QColor& edge, const QColor& pattern) {
    for (const qreal s : {-1.0, 1.0}) {
        const QPolygonF board(
            {{150 + s * 92, 296}, {150 + s * 132, 304}, {150 + s * 130, 320}, {150 + s * 90, 312}});
        p.setPen(QPen(edge, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(field);
        p.drawPolygon(board);
        p.setPen(QPen(pattern, 2));
        for (int i = 0; i < 4; ++i) {
            const qreal x = 150 + s * (98 + i * 9);
            // Each stroke starts 9 units further out and 2 lower, close to the board's slope of 8
            // down over 40 across.
            p.drawLine(QPointF(x, 301 + i * 2), QPointF(x + s * 6, 313 + i * 2));
        }
    }
    p.setPen(Qt::NoPen);
}

void Features(QPainter& p, const Face& f) {
    // Ears, then the face over them, then a soft shade under the cheekbone.
    p.setPen(Qt::NoPen);
    p.setBrush(f.shade);
    // The ears are centred 2 units outside the cheekbones with a radius of 10, so the face painted
    // later hides their inner part.
    p.drawEllipse(QPointF(150 - f.halfWidth - 2, 200), 10, 17);
    p.drawEllipse(QPointF(150 + f.halfWidth + 2, 200), 10, 17);
    // Short hair at the temples, showing beside the face below the headgear.
    p.setBrush(f.hair);
    p.drawEllipse(QPointF(150 - f.halfWidth + 3, 170), 9, 18);
    p.drawEllipse(QPointF(150 + f.halfWidth - 3, 170), 9, 18);
    const QPainterPath face = FacePath(f);
    p.setBrush(f.skin);
    p.drawPath(face);
    p.save();
    // This clip replaces the frame's until the restore. The ellipse is centred 14 units outside
    // the right cheekbone with a radius of 30, so the shade reaches 16 units into the face.
    p.setClipPath(face);
    p.setBrush(QColor(f.shade.red(), f.shade.green(), f.shade.blue(), 90));
    p.drawEllipse(QPointF(150 + f.halfWidth + 14, 206), 30, 80);
    p.restore();
    // Brows, eyes, nose, the folds beside the mouth, the mouth.
    p.setPen(QPen(f.brow, f.browWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(110, 178), QPointF(140, 174));
    p.drawLine(QPointF(160, 174), QPointF(190, 178));
    p.setPen(Qt::NoPen);
    for (const qreal x : {126.0, 174.0}) {
        QPainterPath eye(QPointF(x - 11, 192));
        eye.quadTo(QPointF(x, 184), QPointF(x + 11, 192));
        eye.quadTo(QPointF(x, 198), QPointF(x - 11, 192));
        p.setBrush(QColor("#f7f3ec"));
        p.drawPath(eye);
        p.setBrush(QColor("#3a4048"));
        p.drawEllipse(QPointF(x, 191.5), 4.6, 4.6);
        p.setPen(QPen(f.shade.darker(130), 2, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 20 to
        // 160 degrees traces the upper lid.
        p.drawArc(QRectF(x - 12, 185, 24, 10), 20 * 16, 140 * 16);
        // Without this the white of the second eye would get the lid's outline.
        p.setPen(Qt::NoPen);
    }
    QPainterPath nose(QPointF(152, 196));
    nose.cubicTo(QPointF(154, 210), QPointF(160, 222), QPointF(158, 228));
    nose.cubicTo(QPointF(154, 232), QPointF(146, 232), QPointF(142, 228));
    p.setPen(QPen(f.shade.darker(115), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath fills even an open path, so the brush left from the eyes has to go first.
    p.setBrush(Qt::NoBrush);
    p.drawPath(nose);
    p.setPen(QPen(f.shade, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(112, 216, 30, 44), 160 * 16, 50 * 16);
    p.drawArc(QRectF(158, 216, 30, 44), -30 * 16, 50 * 16);
}

void Mouth(QPainter& p, const QColor& lips) {
    p.setPen(QPen(lips, 3.2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth(QPointF(134, 252));
    mouth.quadTo(QPointF(150, 256), QPointF(166, 252));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);
    // The moustache and the Papakha hat are filled without an outline because the pen is cleared
    // here; Features returns with one set.
    p.setPen(Qt::NoPen);
}

void Papakha(QPainter& p) {
    // A tall grey astrakhan hat, a little wider at the crown, over the forehead.
    QPainterPath hat(QPointF(86, 162));
    hat.lineTo(80, 98);
    hat.quadTo(QPointF(150, 82), QPointF(220, 98));
    hat.lineTo(214, 162);
    hat.quadTo(QPointF(150, 146), QPointF(86, 162));
    p.setBrush(QColor("#a9a59b"));
    p.drawPath(hat);
    p.save();
    p.setClipPath(hat);
    p.setPen(QPen(QColor("#8a867c"), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 12; ++col) {
            // Odd rows shift by 6.5, half the column spacing of 13, to stagger the curls; parts
            // beyond the hat's edge are clipped.
            const qreal x = 78 + col * 13 + (row % 2) * 6.5, y = 92 + row * 12;
            p.drawArc(QRectF(x, y, 10, 8), 0, 180 * 16);
        }
    }
    p.restore();
    // In 32 units the star is drawn at scale 0.32, so its gold pen is 1.6 wide.
    EmblemPainter::Star(p, QRectF(134, 106, 32, 32), true);
}

void Cap(QPainter& p) {
    // The peaked cap: the crown rising at the front, the dark green band with gold piping and
    // cords, the black peak.
    QPainterPath crown(QPointF(92, 138));
    crown.cubicTo(QPointF(60, 132), QPointF(58, 106), QPointF(86, 98));
    crown.cubicTo(QPointF(112, 84), QPointF(188, 84), QPointF(214, 98));
    crown.cubicTo(QPointF(242, 106), QPointF(240, 132), QPointF(208, 138));
    crown.closeSubpath();
    p.setPen(QPen(QColor("#d9b24a"), 2.5));
    p.setBrush(QColor("#7c8272"));
    p.drawPath(crown);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#646a5b"));
    p.drawEllipse(QRectF(96, 118, 108, 24));
    p.setPen(QPen(QColor("#d9b24a"), 2.5));
    p.setBrush(QColor("#34443a"));
    p.drawRect(QRectF(90, 134, 120, 22));
    p.setPen(QPen(QColor("#e0bb55"), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(92, 150), QPointF(208, 150));
    p.drawLine(QPointF(92, 154), QPointF(208, 154));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#c9ccd0"));
    p.drawEllipse(QPointF(150, 140), 6, 6);
    p.setBrush(QColor("#4a4f55"));
    p.drawEllipse(QPointF(150, 140), 2.6, 2.6);
    p.setBrush(QColor("#d9b24a"));
    p.drawEllipse(QPointF(92, 152), 4, 4);
    p.drawEllipse(QPointF(208, 152), 4, 4);
    QPainterPath peak(QPointF(92, 156));
    // The two curves enclose a crescent: at x 150 the front edge is at y 175.5 and the back edge
    // at 163.5.
    peak.cubicTo(QPointF(112, 182), QPointF(188, 182), QPointF(208, 156));
    peak.cubicTo(QPointF(180, 166), QPointF(120, 166), QPointF(92, 156));
    p.setBrush(QColor("#16181b"));
    p.drawPath(peak);
    p.setPen(QPen(QColor(255, 255, 255, 70), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(118, 160, 64, 14), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
}

}  // namespace

void PortraitPainter::Rkka(QPainter& p, const QRectF& r) {
    ArtFrame scope(p, r, W, H);
    Backdrop(p, QColor("#9b4535"), QColor("#bb604b"));
    const Face face{
        QColor("#e6b48e"), QColor("#cc9670"), QColor("#6a5a4e"), QColor("#a3a19b"), 60, 274, 7};
    p.setBrush(face.shade);
    // The neck comes before the shoulders and the face, which cover its lower end and its top down
    // to the chin.
    p.drawRect(QRectF(126, 246, 48, 48));
    Shoulders(p, QColor("#8a8577"));
    // The tunic in the opening of the greatcoat.
    p.setBrush(QColor("#5f5d3f"));
    p.drawPolygon(QPolygonF({{114, 284}, {186, 284}, {150, 372}}));
    Lapels(p, QColor("#7a7566"), QColor("#b3261e"));
    // Red collar tabs along the lapels, edged and buttoned in gold.
    for (const qreal s : {-1.0, 1.0}) {
        // The pen is set again in each pass because the button below clears it.
        p.setPen(QPen(QColor("#e0bb55"), 2));
        p.setBrush(QColor("#c0281f"));
        p.drawPolygon(QPolygonF(
            {{150 + s * 46, 292}, {150 + s * 68, 302}, {150 + s * 50, 340}, {150 + s * 30, 330}}));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#e0bb55"));
        p.drawEllipse(QPointF(150 + s * 49, 316), 4, 4);
    }
    ShoulderBoards(p, QColor("#d4a938"), QColor("#b3261e"), QColor("#a8801e"));
    Features(p, face);
    // A broad greying moustache.
    Mouth(p, QColor("#9c5a48"));
    // Drawn after Mouth, which leaves the pen off. The lower edge is at y 244 in the middle, so
    // the lips at about 252 stay visible.
    QPainterPath moustache(QPointF(150, 234));
    moustache.cubicTo(QPointF(134, 230), QPointF(118, 238), QPointF(116, 252));
    moustache.cubicTo(QPointF(128, 246), QPointF(140, 246), QPointF(150, 244));
    moustache.cubicTo(QPointF(160, 246), QPointF(172, 246), QPointF(184, 252));
    moustache.cubicTo(QPointF(182, 238), QPointF(166, 230), QPointF(150, 234));
    p.setBrush(QColor("#7a6e64"));
    p.drawPath(moustache);
    Papakha(p);
}

void PortraitPainter::Germany(QPainter& p, const QRectF& r) {
    ArtFrame scope(p, r, W, H);
    Backdrop(p, QColor("#4d5964"), QColor("#6b7985"));
    const Face face{
        QColor("#edc6a4"), QColor("#d2a684"), QColor("#8a7258"), QColor("#b7b0a2"), 55, 270, 4.5};
    p.setBrush(face.shade);
    p.drawRect(QRectF(128, 244, 44, 50));
    Shoulders(p, QColor("#6e7563"));
    // Shirt and tie in the open collar.
    p.setBrush(QColor("#eef0ea"));
    p.drawPolygon(QPolygonF({{118, 282}, {182, 282}, {150, 360}}));
    p.setBrush(QColor("#2c3034"));
    p.drawPolygon(QPolygonF({{144, 290}, {156, 290}, {160, 340}, {150, 356}, {140, 340}}));
    Lapels(p, QColor("#3b4a40"), QColor("#2a332c"));
    for (const qreal s : {-1.0, 1.0}) {
        // The gold bars of the first pass leave a pen behind, so it is cleared before each tab is
        // filled.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#b32a22"));
        const QPolygonF tab(
            {{150 + s * 42, 296}, {150 + s * 66, 306}, {150 + s * 54, 330}, {150 + s * 30, 320}});
        p.drawPolygon(tab);
        p.setPen(QPen(QColor("#e0bb55"), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(150 + s * 40, 303), QPointF(150 + s * 34, 317));
        p.drawLine(QPointF(150 + s * 50, 307), QPointF(150 + s * 43, 322));
        p.drawLine(QPointF(150 + s * 59, 310), QPointF(150 + s * 52, 325));
    }
    ShoulderBoards(p, QColor("#d8c27a"), QColor("#b32a22"), QColor("#b9b9b4"));
    p.setBrush(QColor("#b9bcc0"));
    p.drawEllipse(QPointF(150, 378), 5, 5);
    Features(p, face);
    Mouth(p, QColor("#a8675a"));
    // The cap goes on last so that its crown, band and peak cover the forehead, whose outline
    // reaches up to y 122.
    Cap(p);
}

}  // namespace talver
