#pragma once
// The pieces as board-wargame counters in map units: the side's colour, the unit symbol by type,
// the strength and movement figures (the reduced face lighter, with the reduced strength), and
// the markers (moved, attacked, the check mark in its colour, the replacement hint), then the
// orientation marker of a walking piece.

#include <QPainter>
#include <QRectF>

#include "core/game/Geometry.h"

namespace talver {

class ScreenMain;

class CounterPainter {
  public:
    static constexpr qreal SIZE = 210;  // the counter's side in map units

    // `scale`: map units to pixels, to keep hairlines visible.
    static void Paint(QPainter& p, const QRectF& visible, const ScreenMain& screen, qreal scale);
    // The face of the scenario's piece `id` (full or reduced) in the square r, in map units
    // (y upward), without markers: the report's pictures of pieces.
    static void PaintPiece(QPainter& p, const QRectF& r, int id, bool reduced);
    // The counter's square for a piece standing at `position`.
    static QRectF Bounds(Vector3 position);
};

}  // namespace talver
