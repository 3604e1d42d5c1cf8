/*
 * Reads and writes string settings through QSettings in INI format.
 */
#include "client/platform/QtSettings.h"

namespace talver {

QtSettings::QtSettings(const std::string& file)
    : settings_(QString::fromStdString(file), QSettings::IniFormat) {}

std::optional<std::string> QtSettings::Get(const std::string& key) const {
    const QString name = QString::fromStdString(key);
    // Tells a missing key, which gives nullopt, from one stored with an empty value.
    if (!settings_.contains(name)) return std::nullopt;
    return settings_.value(name).toString().toStdString();
}

void QtSettings::Set(const std::string& key, const std::string& value) {
    settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
    // Writes the change out now instead of leaving it to the event loop.
    settings_.sync();
}

}  // namespace talver
