// talver-services: the lobby API and the relay of Talver in one process.

#include <csignal>
#include <exception>
#include <iostream>

#include "services/app/ServicesApp.h"
#include "services/config/ServicesConfig.h"

int main(int argc, char** argv) {
    using namespace talver::services;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << ServicesUsage();
            return 0;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);  // a store connection the peer closed fails, never kills
    ServicesConfig config;
    try {
        config = ParseServicesConfig(args);
    } catch (const ConfigError& error) {
        std::cerr << "talver-services: " << error.what() << "\n" << ServicesUsage();
        return 2;
    }
    try {
        return ServicesApp(config).Run(std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "talver-services: " << error.what() << "\n";
        return 1;
    }
}
