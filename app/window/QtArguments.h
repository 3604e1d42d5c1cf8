#pragma once
// Qt's own command-line options (-platform, -display, -qwindowgeometry, ...) beside the
// program's. The program's options are read before the application object that opens the
// display exists, so that help and errors need no display; the platform's options are declared
// on the same parser, hidden from the help, and handed on to that application object alone. The
// program's options never reach the platform plugin, which would take some of them for its
// own (xcb reads `--name` as the X resource name and removes it).

#include <QCommandLineParser>
#include <QStringList>
#include <vector>

namespace talver {

class QtArguments {
  public:
    // Declares Qt's options on `parser`, hidden from the help.
    static void Declare(QCommandLineParser& parser);
    // Qt's options as the parser read them, each with its value, after `program` (argv[0]).
    static QStringList Of(const QCommandLineParser& parser, const QString& program);

    // An argc/argv over `arguments` for the application object; they live as long as this.
    explicit QtArguments(const QStringList& arguments);
    int& Argc() { return argc_; }
    char** Argv() { return pointers_.data(); }

  private:
    std::vector<QByteArray> bytes_;
    std::vector<char*> pointers_;
    int argc_ = 0;
};

}  // namespace talver
