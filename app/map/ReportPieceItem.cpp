/*
 * Fits the largest picture of one or two counters into the item and centres it. The paint method
 * works out a square box for each counter, and PaintCounter draws the face inside it with a margin
 * and puts the cross and escape marks on top.
 */
#include "app/map/ReportPieceItem.h"

#include <QPainter>
#include <algorithm>

#include "app/art/MarkPainter.h"
#include "app/map/CounterPainter.h"

namespace talver {

ReportPieceItem::ReportPieceItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ReportPieceItem::PaintCounter(QPainter& p, const QRectF& box, bool half, bool cross,
                                   bool escape) const {
    // The counter fills the box less the room of its shadow and of the escape badge; map units
    // have y upward, so the face is flipped into the item.
    const qreal size = CounterPainter::SIZE;
    const qreal scale = box.height() / (size * 1.4);
    p.save();
    p.translate(box.center());
    p.scale(scale, -scale);
    CounterPainter::PaintPiece(p, QRectF(-size / 2, -size / 2, size, size), token_, half);
    p.restore();
    const qreal face = size * scale;
    const QRectF r(box.center().x() - face / 2, box.center().y() - face / 2, face, face);
    if (cross)
        MarkPainter::Cross(p, r.adjusted(-face * 0.08, -face * 0.08, face * 0.08, face * 0.08));
    if (escape) {
        // With a face of 50 pixels the badge is 30 wide and sticks out 9 past the right and top
        // edges, inside the 10 pixel margin left by the factor 1.4.
        const qreal d = face * 0.6;
        MarkPainter::Escape(p, QRectF(r.right() - d * 0.7, r.top() - d * 0.3, d, d));
    }
}

void ReportPieceItem::paint(QPainter* painter) {
    if (token_ <= 0) return;
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // An item of 270 x 120 gets h = 100 for a double picture, so 10 pixels stay free above and
    // below.
    const qreal h = std::min(height(), width() / (single_ ? 1 : DOUBLE_ASPECT));
    const qreal top = (height() - h) / 2;
    if (single_) {
        PaintCounter(p, QRectF((width() - h) / 2, top, h, h), leftHalf_, false, false);
        return;
    }
    const qreal left = (width() - h * DOUBLE_ASPECT) / 2;
    PaintCounter(p, QRectF(left, top, h, h), leftHalf_, false, false);
    MarkPainter::Arrow(p, QRectF(left + h * 1.05, top + h * 0.25, h * 0.6, h * 0.5));
    PaintCounter(p, QRectF(left + h * (DOUBLE_ASPECT - 1), top, h, h), rightHalf_, cross_, escape_);
}

}  // namespace talver
