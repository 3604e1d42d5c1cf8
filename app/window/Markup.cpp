/*
 * Converts by escaping the whole text first and then restoring the known tags, so other tags and
 * stray brackets stay visible as plain text.
 */
#include "app/window/Markup.h"

#include <QRegularExpression>

namespace talver {

QString MarkupToHtml(const std::string& text) {
    QString s = QString::fromStdString(text).toHtmlEscaped();
    // The escaping turned the tags' brackets into entities: put back the known tags only.
    static const QRegularExpression color("&lt;color=(#?[A-Za-z0-9]+)&gt;");
    static const QRegularExpression size("&lt;size=([0-9]+)&gt;");
    static const QRegularExpression align("&lt;align=(left|center|right)&gt;");
    // `<color=#ff0000>` is by now `&lt;color=#ff0000&gt;` and becomes `<font color="#ff0000">`;
    // the pattern admits no quotes or spaces into the attribute.
    s.replace(color, "<font color=\"\\1\">");
    s.replace("&lt;/color&gt;", "</font>");
    s.replace(size, "<span style=\"font-size:\\1px\">");
    s.replace("&lt;/size&gt;", "</span>");
    s.replace(align, "<div align=\"\\1\">");
    s.replace("&lt;/align&gt;", "</div>");
    s.replace("&lt;b&gt;", "<b>");
    s.replace("&lt;/b&gt;", "</b>");
    s.replace("\n", "<br>");
    return s;
}

}  // namespace talver
