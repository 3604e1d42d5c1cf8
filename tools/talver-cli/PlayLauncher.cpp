// `talver-cli play` and `talver-cli lobby` in the talver-cli that does not link Qt: the command
// runs in the talver-cli-play program beside this one, which the process becomes (same
// arguments, standard streams and exit code). So the other commands start without mapping Qt's
// libraries.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "tools/talver-cli/Commands.h"

namespace talver::cli {

namespace {

int Become(const char* command, const CliArgs& args) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "talver-cli " << command
                  << ": не удалось найти свой исполняемый файл: " << ec.message() << "\n";
        return 1;
    }
    const std::string program = (self.parent_path() / PLAY_PROGRAM).string();
    std::vector<const char*> argv{program.c_str(), command};
    for (const std::string& arg : args.Raw()) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    std::cout.flush();
    ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
    std::cerr << "talver-cli " << command << ": не удалось запустить " << program << ": "
              << std::strerror(errno) << "\n";
    return 1;
}

}  // namespace

int RunPlay(const CliArgs& args) {
    if (args.Option("vs-computer")) return RunVsComputer(args);
    return Become("play", args);
}

int RunLobby(const CliArgs& args) {
    return Become("lobby", args);
}

}  // namespace talver::cli
