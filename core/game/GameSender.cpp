// The end of a match (scores, the result mail, the final dialog) and the technical report.
#include <exception>

#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/MailReports.h"
#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/IMailer.h"
#include "core/platform/IScreenshot.h"
#include "core/platform/ISettings.h"
#include "core/platform/Log.h"
#include "net/channel/LogLine.h"

namespace talver {

namespace {

// A failed report, logged with its kind, message and where it arose.
void LogMailFailure(Log& log, const std::string& message) {
    // The place is fixed text, so a missing account, a report that could not be built and a failed
    // send all carry the same one; the message tells them apart.
    log.Report("mail", {LogType::Exception, "MailException: " + message,
                        "at Game.SendSMTPAsync (the technical report)"});
}

}  // namespace

// Gathers the result from the current scores and the stored names. A parameter that is absent
// becomes an empty string, so the report can still be built.
std::string Game::ResultReport(bool isShortGame) {
    // Names come from the other device: one line each, whatever they hold.
    MatchResult result;
    result.isShortGame = isShortGame;
    const std::string hostName =
        net::EscapeControls(Data->GetParam(GameParams::HostName).value_or(""));
    const std::string clientName =
        net::EscapeControls(Data->GetParam(GameParams::ClientName).value_or(""));
    result.dbHost = Data->GetParam(GameParams::DBHost).value_or("");
    // Names are stored by role, host or client, and are turned into sides here: when the Red Army
    // player is not the host, the client's name goes to nameRKKA.
    result.nameRKKA = IsRKKA_PlayerOnHost ? hostName : clientName;
    result.nameGermany = IsRKKA_PlayerOnHost ? clientName : hostName;
    result.scoreRKKA = ScoreRKKA;
    result.scoreHexRKKA = ScoreHexRKKA;
    result.scoreGermany = ScoreGermany;
    result.scoreHexGermany = ScoreHexGermany;
    return ResultReportBody(result);
}

void Game::ShowFinalDialog(bool isShortGame) {
    // The end of a match runs once: one result, one mail from each device.
    if (matchOver_) return;
    // Set before ButtonsOnOff, which reads it to replace all controls with the shade.
    matchOver_ = true;
    turn5_ = Turn5::None;
    ButtonsOnOff();
    const std::string body = ResultReport(isShortGame);
    const int shownRKKA = ScoreRKKA + ScoreHexRKKA;
    // In a short game the Wehrmacht is shown its hex points alone: with 4 and 10 that is 10
    // instead of 14. The Red Army's total includes both parts either way.
    const int shownGermany = isShortGame ? ScoreHexGermany : ScoreGermany + ScoreHexGermany;
    const std::string text =
        "<align=center><size=45>Игра окончена!</size></align>\n\n"
        "Игрок РККА набрал <color=red>" +
        std::to_string(shownRKKA) + "</color> " + Functions::LanguageScore(shownRKKA) + ".\n" +
        "Игрок вермахта набрал <color=red>" + std::to_string(shownGermany) + "</color> " +
        Functions::LanguageScore(shownGermany) + ".";
    // Holds its own copy of the text, because it may run from the mail callback after this method
    // has returned. AfterReport puts the dialog off until an open battle report is out of sight,
    // and the dialog's button then quits the match.
    auto openDialog = [this, text] {
        View->AfterReport(
            [this, text] { View->OpenDialog(text, false, [this] { FullQuit(true); }, {}); });
    };

    std::string problem;
    auto account = ReadMailAccount(platform_.Settings, platform_.MailPassword,
                                   platform_.PlatformLog, "MAIL_TO", problem);
    // Without a usable mail account the result is not sent, but the player still gets the final
    // dialog; the reason goes to the log.
    if (!account) {
        HostLog(problem);
        openDialog();
        return;
    }
    // The dialog opens once the send has ended, either way.
    MailMessage message{account->from, account->to, RESULT_SUBJECT, body, {}};
    platform_.Mailer.SendAsync(account->server, message, platform_.Frames, this,
                               [this, openDialog](const std::optional<std::string>& error) {
                                   // A failed send is only logged; the dialog opens regardless, so
                                   // a mail problem cannot keep the player in the finished match.
                                   HostLog(error ? *error : "Mail Sent.");
                                   openDialog();
                               });
}

// Takes the picture first and asks after a delay, so that the question does not cover the screen
// being captured. Without a screenshot service the question still comes. Nothing is sent until the
// player says yes.
void Game::SendSMTPAsync() {
    if (platform_.Screenshot)
        platform_.Screenshot->CaptureAtFrameEnd(platform_.Folder.FullPath(SCREEN_FILE));
    platform_.Frames.After(this, 500, [this] {
        View->OpenDialog("Отправить отчёт разработчику?", true, [this] { SendTechnicalReport(); },
                         {});
    });
}

void Game::SendTechnicalReport() {
    std::string problem;
    // Uses a different recipient setting from the match result, which reads MAIL_TO.
    auto account = ReadMailAccount(platform_.Settings, platform_.MailPassword,
                                   platform_.PlatformLog, "MAIL_TO_TECH", problem);
    if (!account) {
        LogMailFailure(platform_.PlatformLog, problem);
        return;
    }
    MailMessage message;
    // Building the message may throw; caught here, it ends as a log entry like the other failures
    // and does not escape from the dialog's action.
    try {
        message = TechnicalReport(account->from, account->to, FullDBName, platform_.Folder);
    } catch (const std::exception& e) {
        LogMailFailure(platform_.PlatformLog, e.what());
        return;
    }
    platform_.Mailer.SendAsync(account->server, message, platform_.Frames, this,
                               [this](const std::optional<std::string>& error) {
                                   // Failures go to the platform log and success to HostLog,
                                   // unlike the match result, which writes both to HostLog. The
                                   // player sees no message in either case.
                                   if (error) {
                                       LogMailFailure(platform_.PlatformLog, *error);
                                   } else {
                                       HostLog("Mail Sent.");
                                   }
                               });
}

}  // namespace talver
