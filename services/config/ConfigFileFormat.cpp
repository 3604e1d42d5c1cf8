/*
 * Turns the text of a settings file into the items that CLI11 feeds to its options. A line is cut
 * at '#', trimmed, split at its first '=' and checked through the takesValue_ callback before it
 * is kept. The first refused line ends the reading with an exception, so a caller gets no partial
 * list.
 */
#include "services/config/ConfigFileFormat.h"

#include <algorithm>
#include <istream>
#include <utility>

namespace talver::services {
namespace {

// '\r' is trimmed too, so a file with CRLF line ends reads the same.
std::string Trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return "";
    }
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

ConfigFileFormat::ConfigFileFormat(TakesValue takesValue) : takesValue_(std::move(takesValue)) {}

std::vector<CLI::ConfigItem> ConfigFileFormat::from_config(std::istream& input) const {
    std::vector<CLI::ConfigItem> items;
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        auto equals = line.find('=');
        // Without an '=', equals is npos and substr takes the whole line as the name.
        std::string name = Trim(line.substr(0, equals));
        std::optional<std::string> value;
        if (equals != std::string::npos) {
            // "name =" gives an empty value that is still present, so it passes as a value below.
            value = Trim(line.substr(equals + 1));
        }
        auto takes = takesValue_(name);
        if (!takes) {
            throw ConfigLineError(number, "unknown setting \"" + name + "\"");
        }
        if (*takes != value.has_value()) {
            throw ConfigLineError(number,
                                  "--" + name + (*takes ? " needs a value" : " takes no value"));
        }
        // A repeated name joins its first item; a repeated switch adds nothing.
        auto same = std::find_if(items.begin(), items.end(), [&name](const CLI::ConfigItem& item) {
            return item.name == name;
        });
        if (same == items.end()) {
            items.push_back(CLI::ConfigItem{{}, name, {value.value_or("true")}});
        } else if (value) {
            same->inputs.push_back(*value);  // each is checked, the last one holds
        }
    }
    return items;
}

std::string ConfigFileFormat::to_config(const CLI::App*, bool, bool, std::string) const {
    throw std::logic_error("talver-services does not write config files");
}

}  // namespace talver::services
