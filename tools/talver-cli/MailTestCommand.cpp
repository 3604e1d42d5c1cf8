// mail-test: the technical report (or the result mail) of the newest match file of a data
// folder, sent as the program sends it, through the SMTP account of the environment.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "core/data/Data.h"
#include "core/data/GameFileCheck.h"
#include "core/game/MailReports.h"
#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/LogFile.h"
#include "core/platform/MailSettings.h"
#include "mail/CurlMailer.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/DataDir.h"
#include "tools/talver-cli/EnvironmentSettings.h"

namespace talver::cli {

namespace {

namespace fs = std::filesystem;

// The most recently written "*.db" of the folder; empty when there is none.
std::string NewestMatchFile(const DataFolder& folder) {
    std::string newest;
    fs::file_time_type newestTime{};
    for (const std::string& name : folder.List("*.db")) {
        std::error_code ec;
        const auto time = fs::last_write_time(folder.FullPath(name), ec);
        if (ec) continue;
        if (newest.empty() || time > newestTime) {
            newest = folder.FullPath(name);
            newestTime = time;
        }
    }
    return newest;
}

int ParamInt(Data& data, GameParams param) {
    try {
        return std::stoi(data.GetParam(param).value_or("0"));
    } catch (const std::exception&) {
        return 0;
    }
}

// The result of the match in `path` as the end of that match reports it. The stem's last digit
// tells whether the Red Army plays on the host (0); a match past turn 5 is a 10-turn game.
MatchResult ResultOf(const std::string& path) {
    Data data(GameFileCheck::OpenForReading(path), DataContext{});
    MatchResult r;
    r.dbHost = data.GetParam(GameParams::DBHost).value_or("");
    const bool rkkaOnHost = r.dbHost.empty() || r.dbHost.back() != '1';
    const std::string hostName = data.GetParam(GameParams::HostName).value_or("");
    const std::string clientName = data.GetParam(GameParams::ClientName).value_or("");
    r.nameRKKA = rkkaOnHost ? hostName : clientName;
    r.nameGermany = rkkaOnHost ? clientName : hostName;
    r.isShortGame = ParamInt(data, GameParams::Turn) <= 5;
    r.scoreRKKA = ParamInt(data, GameParams::ScoreRKKA);
    r.scoreGermany = ParamInt(data, GameParams::ScoreGermany);
    data.GetScoreHex(r.scoreHexRKKA, r.scoreHexGermany);
    return r;
}

// Sends through the mailer off this thread, running frames until the outcome is back.
std::optional<std::string> SendAndWait(IMailer& mailer, const MailServer& server,
                                       const MailMessage& message, FrameLoop& frames) {
    bool finished = false;
    std::optional<std::string> outcome;
    mailer.SendAsync(server, message, frames, &finished,
                     [&](const std::optional<std::string>& error) {
                         finished = true;
                         outcome = error;
                     });
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frames.Tick(0.01f);
    }
    return outcome;
}

// The mail to send; throws std::runtime_error when it cannot be made.
MailMessage Compose(bool result, const MailAccount& account, const DataFolder& folder) {
    const std::string matchFile = NewestMatchFile(folder);
    if (!result) return TechnicalReport(account.from, account.to, matchFile, folder);
    if (matchFile.empty()) throw std::runtime_error("Письмо не отправлено: нет файла партии");
    return MailMessage{
        account.from, account.to, RESULT_SUBJECT, ResultReportBody(ResultOf(matchFile)), {}};
}

}  // namespace

int RunMailTest(const CliArgs& args) {
    const bool result = args.Flag("result");
    DataFolder folder(DataDir(args.Require("data-dir")));
    FrameLoop frames;
    Log log;
    // This command's own lines go to the folder's log file, after what it held.
    LogFile logFile(folder, frames, [] { return false; }, {});
    logFile.Attach(log);
    auto fail = [&log](const std::string& text) {
        log.Report("mail",
                   {LogType::Exception, "MailException: " + text, "at talver-cli mail-test"});
        std::cerr << text << "\n";
        return 1;
    };

    EnvironmentSettings settings;
    std::string problem;
    const auto account = ReadMailAccount(settings, MailPasswordFromEnvironment, log,
                                         result ? "MAIL_TO" : "MAIL_TO_TECH", problem);
    if (!account) return fail(problem);
    MailMessage message;
    try {
        message = Compose(result, *account, folder);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    CurlMailer mailer;
    if (auto error = SendAndWait(mailer, account->server, message, frames)) return fail(*error);
    log.Write("mail", "Mail Sent.");
    std::cout << "Mail Sent.\n";
    return 0;
}

}  // namespace talver::cli
