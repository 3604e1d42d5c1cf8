// `talver-cli lobby`: the open lobbies of a talver-services, one caption after another as the
// lobby screen shows them, in list order, each caption's own line breaks kept. Runs on the Qt
// event loop (in talver-cli-play, as play does).
#include <QCoreApplication>
#include <QTimer>
#include <iostream>

#include "client/services/HttpSessionServices.h"
#include "core/screens/ScreenLobby.h"
#include "core/session/NetConnection.h"
#include "tools/talver-cli/CliArgs.h"
#include "tools/talver-cli/Commands.h"

namespace talver::cli {

namespace {

// Milliseconds for the whole run, sign-in and query together, not for each request.
constexpr int kOverallMs = 30000;

}  // namespace

// Starts a chain of asynchronous calls and then blocks in the event loop until one of them, or the
// timer, quits it. The callbacks refer to locals of this function, which stay alive because exec
// keeps the frame in place.
int RunLobby(const CliArgs& args) {
    const std::string url = args.Require("services");
    const std::string caFile = args.Option("ca-file").value_or("");
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does;
    // static storage ensures that.
    static int argc = 1;
    static char name[] = "talver-cli";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    HttpSessionServices services(url, caFile);
    // Starts as failure; only a list that was received and printed sets it to 0.
    int code = 1;
    auto fail = [&code](const ServiceError& e) {
        std::cerr << "lobby: " << e.text << " " << e.code << std::endl;
        code = 1;
        QCoreApplication::quit();
    };
    // Each request is made inside the success callback of the one before: initialize, sign in,
    // then query. A failure at any stage goes to fail and ends the chain.
    services.Initialize([&](const ServiceResult<ServiceDone>& init) {
        if (!init.Ok()) return fail(init.Error());
        services.SignInAnonymously([&](const ServiceResult<std::string>& signIn) {
            if (!signIn.Ok()) return fail(signIn.Error());
            services.QueryLobbies(NetConnection::LobbyListQuery(),
                                  [&](const ServiceResult<std::vector<LobbyRecord>>& list) {
                                      if (!list.Ok()) return fail(list.Error());
                                      for (const LobbyRecord& lobby : list.Value()) {
                                          LobbyButton entry;
                                          ScreenLobby::FillEntry(entry, lobby);
                                          std::cout << entry.caption.text << std::endl;
                                      }
                                      code = 0;
                                      QCoreApplication::quit();
                                  });
        });
    });
    // Ends the wait with exit code 1 when no callback has quit the loop in time.
    QTimer::singleShot(kOverallMs, [&] { fail({0, "no answer from the services"}); });
    QCoreApplication::exec();
    return code;
}

}  // namespace talver::cli
