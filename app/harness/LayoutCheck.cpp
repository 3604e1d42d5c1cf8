#include "app/harness/LayoutCheck.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <vector>

namespace talver {

namespace {

constexpr qreal kSlack = 2;         // pixels a text may touch another or its box by (antialiasing)
constexpr qreal kLeastScale = 0.5;  // the least a panel may shrink its texts by to fit

// Of that class or one derived from it (a QML component makes a class of its own).
bool Is(const QQuickItem* item, const char* className) {
    return item && item->inherits(className);
}

// Seen at all: visible with every ancestor and not fully transparent.
bool Seen(const QQuickItem* item) {
    if (!item->isVisible()) return false;
    qreal opacity = 1;
    for (const QQuickItem* i = item; i; i = i->parentItem()) opacity *= i->opacity();
    return opacity > 0.01;
}

struct Shown {
    QQuickItem* item;
    QString text;
    QRectF painted;            // in the window's pixels
    const QQuickItem* layer;   // the window's child it belongs to: a screen or an overlay
    const QQuickItem* scroll;  // the scroll area it lives in; nullptr for none
};

// The rectangle the text's glyphs take inside its item, by its alignment.
QRectF Painted(const QQuickItem* text) {
    const qreal w = text->width(), h = text->height();
    const qreal cw = std::min(text->property("contentWidth").toReal(), std::max(w, 0.0));
    const qreal ch = text->property("contentHeight").toReal();
    const int h_align = text->property("horizontalAlignment").toInt();
    const int v_align = text->property("verticalAlignment").toInt();
    const qreal x = (h_align & Qt::AlignRight)     ? w - cw
                    : (h_align & Qt::AlignHCenter) ? (w - cw) / 2
                                                   : 0;
    const qreal y = (v_align & Qt::AlignBottom)    ? h - ch
                    : (v_align & Qt::AlignVCenter) ? (h - ch) / 2
                                                   : 0;
    return text->mapRectToScene(QRectF(x, y, cw, ch));
}

// Every item under `item`, by the item tree (what is drawn), not the object tree.
void Collect(QQuickItem* item, std::vector<QQuickItem*>& into) {
    for (QQuickItem* child : item->childItems()) {
        into.push_back(child);
        Collect(child, into);
    }
}

// The window's child the item belongs to, or the nearest item around it that declares itself
// an overlay (`property bool overlay: true`): a panel over a dimmed screen is a layer of its own.
const QQuickItem* Layer(const QQuickItem* item, const QQuickItem* root) {
    while (item->parentItem() && item->parentItem() != root) {
        if (item->property("overlay").toBool()) return item;
        item = item->parentItem();
    }
    return item;
}

const QQuickItem* ScrollOf(const QQuickItem* item) {
    for (const QQuickItem* i = item->parentItem(); i; i = i->parentItem()) {
        if (Is(i, "QQuickFlickable")) return i;
    }
    return nullptr;
}

// The nearest painted box around the text: a rectangle with a colour of its own (a button, a
// panel, a bar), not the whole window.
const QQuickItem* Box(const QQuickItem* text, const QSizeF& window) {
    for (const QQuickItem* i = text->parentItem(); i; i = i->parentItem()) {
        if (!Is(i, "QQuickRectangle")) continue;
        const QColor c = i->property("color").value<QColor>();
        if (c.alpha() == 0) continue;
        const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        if (r.width() >= window.width() - 1 && r.height() >= window.height() - 1) return nullptr;
        return i;
    }
    return nullptr;
}

bool Inside(const QRectF& inner, const QRectF& outer) {
    return inner.left() >= outer.left() - kSlack && inner.right() <= outer.right() + kSlack &&
           inner.top() >= outer.top() - kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

// Where a wrapped line may end: after a space or a dash, or before a space.
bool BreaksAt(const QString& text, int end) {
    static const QString kDashes = QStringLiteral("-\u00ad\u2010\u2013\u2014/");
    const QChar before = text.at(end - 1), after = text.at(end);
    return before.isSpace() || after.isSpace() || kDashes.contains(before);
}

// The word around `at` in `text`.
QString WordAt(const QString& text, int at) {
    int from = at, to = at;
    while (from > 0 && !text.at(from - 1).isSpace()) --from;
    while (to < text.size() && !text.at(to).isSpace()) ++to;
    return text.mid(from, to - from);
}

// What is wrong with the words of a wrapped text: one broken across lines (wrapping anywhere,
// or a word longer than the line), or one wider than the line it stands on; nullopt when every
// line ends between words and fits. The text is laid out again as the item lays it out: its
// font, its line width, its wrap mode, as plain or as rich text.
std::optional<QString> WordFault(const QQuickItem* item, const QString& text) {
    constexpr int kNoWrap = 0, kPlain = 0, kAuto = 2, kFixedSize = 0;
    const int wrap = item->property("wrapMode").toInt();
    // A text fitted to its box has a font size of its own, not the one it names.
    if (wrap == kNoWrap || item->property("fontSizeMode").toInt() != kFixedSize) return {};
    const qreal width = item->width() - item->property("leftPadding").toReal() -
                        item->property("rightPadding").toReal();
    if (width <= 0) return {};
    const int format = item->property("textFormat").toInt();
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(item->property("font").value<QFont>());
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(static_cast<QTextOption::WrapMode>(wrap));
    doc.setDefaultTextOption(option);
    if (format == kPlain || (format == kAuto && !Qt::mightBeRichText(text))) {
        doc.setPlainText(text);
    } else {
        doc.setHtml(text);
    }
    doc.setTextWidth(width);
    (void)doc.size();  // lays every block out
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString line = block.text();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine l = layout->lineAt(i);
            const int end = l.textStart() + l.textLength();
            if (l.naturalTextWidth() > width + kSlack)
                return "has «" + line.mid(l.textStart(), l.textLength()).trimmed() +
                       "» wider than its line";
            if (i + 1 < layout->lineCount() && end > 0 && end < line.size() && !BreaksAt(line, end))
                return "breaks the word «" + WordAt(line, end) + "» across lines";
        }
    }
    return {};
}

// The size a text fitted to its box (fontSizeMode) is drawn at, as a part of the size it names:
// its lines' height against that of its font; 1 for a text of a fixed size.
qreal Fitted(const QQuickItem* text) {
    constexpr int kFixedSize = 0;
    if (text->property("fontSizeMode").toInt() == kFixedSize) return 1;
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    const int lines = std::max(1, text->property("lineCount").toInt());
    return std::min(1.0, text->property("contentHeight").toReal() / (lines * metrics.height()));
}

// The item's rectangle in the window, cut to the scroll area it lives in.
QRectF InSight(const QQuickItem* item) {
    QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (const QQuickItem* scroll = ScrollOf(item))
        r = r.intersected(scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height())));
    return r;
}

// The items from the window's content item down to `item`.
std::vector<const QQuickItem*> PathTo(const QQuickItem* item) {
    std::vector<const QQuickItem*> path;
    for (; item; item = item->parentItem()) path.insert(path.begin(), item);
    return path;
}

// Whether `over` is drawn after `under`, above it: a child above its parent, and of the two
// children of their nearest common item that lead to them, the one of the higher z, then the
// later one.
bool DrawnAbove(const QQuickItem* over, const QQuickItem* under) {
    const auto a = PathTo(over), b = PathTo(under);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size()) return false;  // `over` holds `under`: drawn below it
    if (i == b.size()) return true;   // `under` holds `over`
    if (a[i]->z() != b[i]->z()) return a[i]->z() > b[i]->z();
    const QList<QQuickItem*> siblings = a[i]->parentItem()->childItems();
    return siblings.indexOf(const_cast<QQuickItem*>(a[i])) >
           siblings.indexOf(const_cast<QQuickItem*>(b[i]));
}

// A painted box that hides what it covers: a picture of the art, or a rectangle of a colour at
// least half opaque, without a gradient (a fading edge), smaller than the window (not a shade
// over a screen).
bool Covers(const QQuickItem* item, const QSizeF& window) {
    if (Is(item, "talver::ArtItem") && Seen(item)) return true;
    if (!Is(item, "QQuickRectangle") || !Seen(item)) return false;
    const QJSValue gradient = item->property("gradient").value<QJSValue>();
    if ((gradient.isQObject() && gradient.toQObject()) || gradient.isNumber()) return false;
    qreal opacity = 1;
    for (const QQuickItem* i = item; i; i = i->parentItem()) opacity *= i->opacity();
    const QColor c = item->property("color").value<QColor>();
    if (opacity * c.alphaF() < 0.5) return false;
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return r.width() < window.width() - 1 || r.height() < window.height() - 1;
}

QString Name(const Shown& s) {
    QString text = s.text;
    text.replace('\n', ' ');
    if (text.size() > 40) text = text.left(37) + "...";
    return "«" + text + "»";
}

}  // namespace

QStringList LayoutCheck::Faults(QQuickWindow& window) {
    QQuickItem* root = window.contentItem();
    const QSizeF size = window.size();
    const QRectF screen(QPointF(0, 0), size);
    std::vector<Shown> texts;
    QStringList faults;
    std::vector<QQuickItem*> items;
    Collect(root, items);
    for (QQuickItem* item : items) {
        if (!Is(item, "QQuickText") || !Seen(item)) continue;
        const QString text = item->property("text").toString();
        if (text.trimmed().isEmpty()) continue;
        Shown s{item, text, Painted(item), Layer(item, root), ScrollOf(item)};
        if (s.painted.isEmpty()) continue;
        if (item->property("truncated").toBool()) faults << Name(s) + " is cut short";
        // Shrunk by its panel's scale or fitted to its box to less than half: no longer
        // readable at its size.
        const qreal drawn = item->mapRectToScene(QRectF(0, 0, 1, 1)).height() * Fitted(item);
        if (drawn < kLeastScale)
            faults << Name(s) + " is shrunk to " + QString::number(qRound(drawn * 100)) + " %";
        if (const auto fault = WordFault(item, text)) faults << Name(s) + " " + *fault;
        const QQuickItem* box = Box(item, size);
        const QRectF boxRect =
            box ? box->mapRectToScene(QRectF(0, 0, box->width(), box->height())) : screen;
        if (s.scroll) {
            // Scrolled texts may run past the bottom of their area, not past its sides; only
            // their part in sight can meet another text.
            const QRectF area =
                s.scroll->mapRectToScene(QRectF(0, 0, s.scroll->width(), s.scroll->height()));
            if (s.painted.left() < area.left() - kSlack ||
                s.painted.right() > area.right() + kSlack)
                faults << Name(s) + " runs out of its scroll area";
            s.painted = s.painted.intersected(area);
            if (s.painted.isEmpty()) continue;
        } else if (!Inside(s.painted, screen)) {
            faults << Name(s) + " runs out of the window";
        } else if (!Inside(s.painted, boxRect)) {
            faults << Name(s) + " runs out of its box";
        }
        texts.push_back(s);
    }
    // A box of the same layer drawn over a text: a button or a panel on it.
    for (QQuickItem* item : items) {
        if (!Covers(item, size)) continue;
        const QQuickItem* layer = Layer(item, root);
        const QRectF box = InSight(item);
        for (const Shown& t : texts) {
            if (t.layer != layer || !DrawnAbove(item, t.item)) continue;
            const QRectF both = t.painted.intersected(box);
            if (both.width() > kSlack && both.height() > kSlack)
                faults << Name(t) + " is covered by " + item->metaObject()->className() +
                              (item->objectName().isEmpty() ? "" : " " + item->objectName());
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const Shown &a = texts[i], &b = texts[j];
            if (a.layer != b.layer) continue;
            const QRectF both = a.painted.intersected(b.painted);
            if (both.width() > kSlack && both.height() > kSlack)
                faults << Name(a) + " overlaps " + Name(b);
        }
    }
    return faults;
}

}  // namespace talver
