#pragma once
// The pieces as board-wargame counters in map units: the side's colour, the unit symbol by type,
// the strength and movement figures (the reduced face lighter, with the reduced strength), and
// the markers (moved, attacked, the check mark in its colour, the replacement hint); and the
// orientation marker of a walking piece.

#include <QPainter>
#include <QRectF>
#include <cstdint>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "core/ui/Widgets.h"

namespace talver {

class TokenPicture;

class CounterPainter {
  public:
    // The markers a counter carries.
    struct Markers {
        bool moved = false;     // the folded corner: moved this phase
        bool attacked = false;  // the yellow cross: attacked this turn
        bool check = false;     // the tick of a piece in a battle, in its colour
        Color checkColour{};
        bool regen = false;  // the green plus of the piece chosen for replacement
    };

    // Everything a counter's picture shows, copied from its piece: painted in another thread
    // while the piece changes.
    struct Look {
        int id = 0;
        bool isRKKA = false, isAvia = false, reduced = false;
        ForceType type{};
        Markers markers;
    };

    static constexpr qreal SIZE = 210;     // the counter's side in map units
    static constexpr qreal MARGIN = 56;    // room around the counter for its shadow and check mark
    static constexpr qreal ORIENTIR = 70;  // half the side of the orientation marker's square
    static constexpr qreal NAMED = SIZE / 2 + 44;  // half the side of the named piece's mark

    // The counter of a piece with its centre at `centre`.
    static void PaintCounter(QPainter& p, const TokenPicture& piece, QPointF centre);
    static void PaintCounter(QPainter& p, const Look& look, QPointF centre);
    static Look LookOf(const TokenPicture& piece);
    // The face of the scenario's piece `id` (full or reduced) in the square r, in map units
    // (y upward), without markers: the report's pictures of pieces.
    static void PaintPiece(QPainter& p, const QRectF& r, int id, bool reduced);
    // The counter of the scenario's piece `id` in the square r, in map units (y upward), with
    // the markers given: the help's legend.
    static void PaintSample(QPainter& p, const QRectF& r, int id, bool reduced, const Markers& m);
    // The orientation marker centred at `at`.
    static void PaintOrientir(QPainter& p, QPointF at);
    // The mark around the counter centred at `at` that the open question is about: a frame with
    // corner brackets, light on dark so that it stands out on snow and on the counters alike.
    static void PaintNamed(QPainter& p, QPointF at);
    // The counter's square for a piece standing at `position`.
    static QRectF Bounds(Vector3 position);
    // Where a counter is drawn: its square, or for an aircraft `over` a ground piece on the same
    // hex a smaller one at the hex's upper right, so that both stay in sight.
    static QRectF Placed(Vector3 position, bool over);
    static constexpr qreal OVER_SCALE = 0.6;
    // A number that differs whenever the counter of the piece looks different (below 2^48).
    static uint64_t StateKey(const TokenPicture& piece);
};

}  // namespace talver
