#pragma once
// The markup of the game's texts (<color=...>, <b>, <align=...>, <size=...>) as Qt rich text.

#include <QString>
#include <string>

namespace talver {

QString MarkupToHtml(const std::string& text);

}  // namespace talver
