/*
 * Carries Qt's own options from the command line to the application object. Declare must run on
 * the parser before it parses; Of then rebuilds an argument list from what was read, and the
 * constructor lays that list out as argc and argv.
 */
#include "app/window/QtArguments.h"

namespace talver {

namespace {

// Qt's options that take a value: the application object's and the platform plugins'.
const QStringList& ValueOptions() {
    static const QStringList names = {
        "platform",     "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
        "qwindowtitle", "qwindowicon",        "display",       "session", "visual",
        "qmljsdebugger"};
    return names;
}

// Qt's options without a value.
const QStringList& FlagOptions() {
    static const QStringList names = {"reverse", "sync", "nograb", "dograb"};
    return names;
}

}  // namespace

void QtArguments::Declare(QCommandLineParser& parser) {
    for (const QString& name : ValueOptions()) {
        QCommandLineOption option(name, "Qt's own option.", "value");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QString& name : FlagOptions()) {
        QCommandLineOption option(name, "Qt's own option.");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QStringList QtArguments::Of(const QCommandLineParser& parser, const QString& program) {
    QStringList out{program};
    for (const QString& name : ValueOptions()) {
        // An option given twice is passed on twice, its value as a separate argument. The result
        // follows the order of the names above, not that of the command line.
        for (const QString& value : parser.values(name)) out << "-" + name << value;
    }
    for (const QString& name : FlagOptions()) {
        if (parser.isSet(name)) out << "-" + name;
    }
    return out;
}

QtArguments::QtArguments(const QStringList& arguments) {
    for (const QString& a : arguments) bytes_.push_back(a.toLocal8Bit());
    // Pointers are taken once bytes_ is complete, since growing the vector moves its elements.
    for (QByteArray& b : bytes_) pointers_.push_back(b.data());
    argc_ = static_cast<int>(bytes_.size());
    // argv ends with a null pointer that argc leaves out: three arguments make argc 3 and four
    // pointers.
    pointers_.push_back(nullptr);
}

}  // namespace talver
