/*
 * Picks the hint to show and remembers dismissed ones, bumping revision_ before each changed() so
 * that QML bindings ask again.
 */
#include "app/window/HintSetting.h"

#include "core/platform/ISettings.h"

namespace talver {

void HintSetting::SetStore(ISettings* store) {
    store_ = store;
    if (!store_) return;
    const auto text = store_->Get(KEY);
    // Empty parts are dropped, so "a,,b" gives two names; a missing key clears the list.
    seen_ = text ? QString::fromStdString(*text).split(',', Qt::SkipEmptyParts) : QStringList{};
    ++revision_;
    emit changed();
}

void HintSetting::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    ++revision_;
    emit changed();
}

void HintSetting::Picture(const QString& hint) {
    if (hint == pictured_) return;
    pictured_ = hint;
    ++revision_;
    emit changed();
}

QString HintSetting::firstUnseen(const QStringList& hints) const {
    // A pictured hint comes first, even if dismissed or while hints are off.
    if (!pictured_.isEmpty()) return pictured_;
    if (!enabled_) return {};
    for (const QString& hint : hints) {
        if (!seen(hint)) return hint;
    }
    return {};
}

void HintSetting::dismiss(const QString& hint) {
    // A name is a plain word: no comma gets into the stored list.
    if (hint.isEmpty() || hint.contains(',') || seen(hint)) return;
    seen_.push_back(hint);
    // The whole list is rewritten at each dismissal.
    if (store_) store_->Set(KEY, seen_.join(',').toStdString());
    ++revision_;
    emit changed();
}

}  // namespace talver
