#pragma once
// The weather panels of the head-up display: a small winter landscape (hills, a pine wood, a
// village roof) under the sky of the turn's weather: clouds, falling snow, a clear frost with a
// pale sun, or fog lying over the wood. 2:1, fitted into the rectangle given.

#include <QPainter>
#include <QRectF>

#include "core/data/ComonTypes.h"

namespace talver {

class WeatherPainter {
  public:
    static void Paint(QPainter& p, const QRectF& r, Weather weather);
};

}  // namespace talver
