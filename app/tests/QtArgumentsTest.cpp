// The command line read before the application object: the program's options stay the
// program's, Qt's own are handed on with their values, and nothing of the program's reaches the
// platform plugin (xcb would take `--name` for the X resource name).
#include <gtest/gtest.h>

#include <QCommandLineParser>

#include "app/window/QtArguments.h"

namespace talver {
namespace {

struct Case {
    QStringList line;   // after the program's path
    QString name;       // the program's --name as read
    QStringList forQt;  // what the application object is given, after the program's path
};

TEST(QtArgumentsTest, TheProgramsOptionsStayAndQtsAreHandedOn) {
    const Case cases[] = {
        {{"--name", "Тест"}, "Тест", {}},
        {{"-name", "Тест"}, "Тест", {}},
        {{"--name=Тест", "--bot"}, "Тест", {}},
        {{"--name", "Тест", "-platform", "offscreen"}, "Тест", {"-platform", "offscreen"}},
        {{"--platform", "xcb", "-display", ":3", "-reverse"},
         "",
         {"-platform", "xcb", "-display", ":3", "-reverse"}},
        {{"-qwindowgeometry", "640x480+0+0", "--name", "A"},
         "A",
         {"-qwindowgeometry", "640x480+0+0"}},
    };
    for (const Case& c : cases) {
        QCommandLineParser parser;
        parser.addOption({"name", "name", "NAME"});
        parser.addOption({"bot", "bot"});
        QtArguments::Declare(parser);
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        ASSERT_TRUE(parser.parse(QStringList{"talver"} + c.line)) << c.line.join(' ').toStdString();
        EXPECT_EQ(parser.value("name"), c.name) << c.line.join(' ').toStdString();
        EXPECT_EQ(QtArguments::Of(parser, "talver"), QStringList{"talver"} + c.forQt)
            << c.line.join(' ').toStdString();
    }
}

TEST(QtArgumentsTest, ArgvHoldsTheArgumentsInOrder) {
    QtArguments qt({"talver", "-platform", "offscreen"});
    ASSERT_EQ(qt.Argc(), 3);
    EXPECT_STREQ(qt.Argv()[0], "talver");
    EXPECT_STREQ(qt.Argv()[1], "-platform");
    EXPECT_STREQ(qt.Argv()[2], "offscreen");
    EXPECT_EQ(qt.Argv()[3], nullptr);
}

}  // namespace
}  // namespace talver
