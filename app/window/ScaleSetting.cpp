/*
 * Keeps the interface scale within MIN and MAX, reading it from text or settings and announcing
 * changes.
 */
#include "app/window/ScaleSetting.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "core/platform/ISettings.h"

namespace talver {

ScaleSetting::ScaleSetting(double value, QObject* parent)
    : QObject(parent), value_(std::clamp(value, MIN, MAX)) {}

std::optional<double> ScaleSetting::Parse(const std::string& text) {
    bool ok = false;
    const double value = QString::fromStdString(text).toDouble(&ok);
    // Out-of-range text is rejected, not clamped: "5" gives nullopt, and Stored then falls back to
    // 1.
    if (!ok || !std::isfinite(value) || value < MIN || value > MAX) return std::nullopt;
    return value;
}

double ScaleSetting::Stored(const ISettings& settings) {
    const auto text = settings.Get(KEY);
    return text ? Parse(*text).value_or(1) : 1;
}

void ScaleSetting::Set(double value) {
    // Two decimals are plenty, and stepping back and forth returns to the same values.
    const double next = std::round(std::clamp(value, MIN, MAX) * 100) / 100;
    // At a limit nothing changes, so nothing is stored or signalled: at 4, a step up gives 4.4,
    // clamped back to 4.
    if (next == value_) return;
    value_ = next;
    if (store_) store_->Set(KEY, QString::number(value_).toStdString());
    emit valueChanged();
}

}  // namespace talver
