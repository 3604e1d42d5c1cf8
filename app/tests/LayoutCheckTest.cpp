// The layout check on small windows of its own, offscreen: each case is one window's texts and
// the fault the check must name in it, or none.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cctype>
#include <memory>
#include <string>

#include "app/harness/LayoutCheck.h"

namespace talver {
namespace {

// The name also becomes the test's suffix, so names must stay distinct after spaces and
// punctuation turn into underscores; gtest refuses duplicates.
struct Case {
    const char* name;
    // Takes the place of %1 inside one Item, so a row may hold several siblings, and a later
    // sibling is painted over an earlier one.
    const char* items;  // QML items in a 600x400 window
    // Matched as a substring, which leaves the rest of the message free to change.
    const char* fault;  // a part of the one fault expected; empty for none
};

// Several rows are near twins that mark where a fault begins: a solid rectangle over a text is a
// fault while a gradient one is not, and a fitted line passes at width 400 but counts as shrunk at
// width 120. Changing a width or a font size can move a row across that border.
const Case kCases[] = {
    {"words wrapped between them",
     "Text { width: 300; wrapMode: Text.Wrap; font.pixelSize: 30;"
     " text: 'Ваш ход: передвижение, противник уже закончил' }",
     ""},
    {"a word longer than the line, broken",
     "Text { width: 120; wrapMode: Text.Wrap; font.pixelSize: 30; text: 'Переподготовка идёт' }",
     "breaks the word «Переподготовка»"},
    {"a text wrapping anywhere",
     "Text { width: 300; wrapMode: Text.WrapAnywhere; font.pixelSize: 30;"
     " text: 'Ваш ход: передвижение, противник уже закончил' }",
     "breaks the word"},
    {"a word longer than the line, kept whole and running past it",
     "Text { width: 120; wrapMode: Text.WordWrap; font.pixelSize: 30; text: 'Переподготовка' }",
     "has «Переподготовка» wider than its line"},
    {"a break after a hyphen",
     "Text { width: 250; wrapMode: Text.Wrap; font.pixelSize: 30; text: 'северо-западнее' }", ""},
    {"rich text with its own line breaks",
     "Text { width: 400; wrapMode: Text.Wrap; textFormat: Text.RichText; font.pixelSize: 30;"
     " text: 'Товарищ командующий!<br>Результат боя:<br><font color=\"red\">Фишка 203</font>"
     " отступает.' }",
     ""},
    {"rich text with a long word",
     "Text { width: 150; wrapMode: Text.Wrap; textFormat: Text.RichText; font.pixelSize: 30;"
     " text: 'Фишка <b>переподготовлена</b>' }",
     "breaks the word"},
    {"a text not wrapped, elided",
     "Text { width: 100; elide: Text.ElideRight; font.pixelSize: 30; text: 'Сводная группа' }",
     "is cut short"},
    {"a text on its own button",
     "Rectangle { width: 300; height: 100; color: 'gold'; Text { anchors.centerIn: parent;"
     " font.pixelSize: 30; text: 'Готово' } }",
     ""},
    {"a button drawn over a text",
     "Text { font.pixelSize: 30; text: 'Удерживайте строку' }"
     " Rectangle { x: 40; width: 200; height: 60; color: 'gold' }",
     "is covered by"},
    {"a fading edge over a text",
     "Text { font.pixelSize: 30; text: 'Товарищ командующий!' }"
     " Rectangle { width: 300; height: 30; gradient: Gradient {"
     " GradientStop { position: 0; color: 'white' } GradientStop { position: 1; color: "
     "'transparent' } } }",
     ""},
    {"a panel shrunk to a fifth",
     "Rectangle { width: 300; height: 100; scale: 0.2; color: 'grey';"
     " Text { font.pixelSize: 30; text: 'Шансы боя' } }",
     "is shrunk to 20 %"},
    {"a line fitted to its box at its size",
     "Text { width: 400; font.pixelSize: 30; fontSizeMode: Text.HorizontalFit;"
     " text: 'Ваш ход: передвижение' }",
     ""},
    {"a line fitted to its box at a fifth",
     "Text { width: 120; font.pixelSize: 40; fontSizeMode: Text.HorizontalFit;"
     " minimumPixelSize: 4; text: 'Ваш ход: пополнение, противник уже закончил' }",
     "is shrunk to"},
    {"two texts on each other",
     "Text { font.pixelSize: 30; text: 'Облачно' } Text { x: 20; font.pixelSize: 30; text: 'ход 2' "
     "}",
     "overlaps"},
};

class LayoutCheckTest : public ::testing::TestWithParam<Case> {};

// Builds the row's window from QML source held in memory, runs the check on it and compares the
// messages. The engine is local too, so no QML state carries over from one row to the next.
TEST_P(LayoutCheckTest, NamesTheFaultOfTheTexts) {
    const Case& c = GetParam();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    const QString qml = QString(
                            "import QtQuick\nWindow { width: 600; height: 400; visible: true\n"
                            "Item { anchors.fill: parent\n%1\n} }")
                            .arg(c.items);
    component.setData(qml.toUtf8(), QUrl());
    // create() hands the object to the caller. root is declared after the engine and the
    // component, so the window is destroyed before them.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << qPrintable(component.errorString());
    // The cast gives null if the root element is anything but a window.
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    const QStringList faults = LayoutCheck::Faults(*window);
    if (*c.fault == '\0') {
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join('\n'));
    } else {
        // Exactly one message is required, so a second complaint about the same items fails the
        // row too; the assertion also guards the index below.
        ASSERT_EQ(faults.size(), 1) << qPrintable(faults.join('\n'));
        EXPECT_TRUE(faults[0].contains(QString::fromUtf8(c.fault))) << qPrintable(faults[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LayoutCheckTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // gtest accepts only letters, digits and underscores here: "a word
                             // longer than the line, broken" becomes
                             // a_word_longer_than_the_line__broken, with two underscores for the
                             // comma and the space.
                             std::string name;
                             // The cast is needed because isalnum is undefined for a negative
                             // char.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
}  // namespace talver
