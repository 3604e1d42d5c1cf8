// The end of a match: scores, the result report and its e-mail, the final dialog.
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/platform/IMailer.h"
#include "core/platform/ISettings.h"
#include "net/channel/LogLine.h"

namespace talver {

namespace {

// Reads the mail server and addresses from the settings; nullopt (with the reason) when a
// setting is missing, so that nothing is sent with a half-filled configuration.
struct MailSettings {
    MailServer server;
    std::string from, to;
};

std::optional<MailSettings> ReadMailSettings(const ISettings& settings, std::string& missing) {
    MailSettings mail;
    const std::pair<const char*, std::string*> fields[] = {{"MAIL_FROM", &mail.from},
                                                           {"MAIL_TO", &mail.to},
                                                           {"MAIL_SMTP", &mail.server.host},
                                                           {"MAIL_PASS", &mail.server.password}};
    for (const auto& [key, target] : fields) {
        auto value = settings.Get(key);
        if (!value || value->empty()) {
            missing = key;
            return std::nullopt;
        }
        *target = *value;
    }
    mail.server.port = 587;
    mail.server.user = mail.from;
    return mail;
}

}  // namespace

std::string Game::ResultReport(bool isShortGame) {
    // Names come from the other device: one line each, whatever they hold.
    const std::string hostName =
        net::EscapeControls(Data->GetParam(GameParams::HostName).value_or(""));
    const std::string clientName =
        net::EscapeControls(Data->GetParam(GameParams::ClientName).value_or(""));
    const std::string dbHost = Data->GetParam(GameParams::DBHost).value_or("");
    const std::string& nameRKKA = IsRKKA_PlayerOnHost ? hostName : clientName;
    const std::string& nameGermany = IsRKKA_PlayerOnHost ? clientName : hostName;
    const std::string head = std::string("Скрелин, онлайн турнир# ") +
                             (isShortGame ? "5 ходов" : "10 ходов") + "# " + dbHost + "# ";
    const std::string lineRKKA = head + nameRKKA + "# РККА# " + std::to_string(ScoreHexRKKA) +
                                 "# " + std::to_string(ScoreRKKA) + "# " +
                                 std::to_string(ScoreRKKA + ScoreHexRKKA) + "\n";
    const std::string lineGermany =
        head + nameGermany + "# вермахт# " + std::to_string(ScoreHexGermany) + "# " +
        std::to_string(ScoreGermany) + "# " + std::to_string(ScoreGermany + ScoreHexGermany);
    return lineRKKA + lineGermany;
}

void Game::ShowFinalDialog(bool isShortGame) {
    const std::string body = ResultReport(isShortGame);
    std::string missing;
    if (auto mail = ReadMailSettings(platform_.Settings, missing)) {
        MailMessage message{
            mail->from, mail->to, "Результаты игры Скрелин (мультиплеер)", body, {}};
        if (auto error = platform_.Mailer.Send(mail->server, message)) {
            HostLog(*error);
        } else {
            HostLog("Mail Sent.");
        }
    } else {
        HostLog("Письмо не отправлено: не задана настройка " + missing);
    }

    const int shownRKKA = ScoreRKKA + ScoreHexRKKA;
    const int shownGermany = isShortGame ? ScoreHexGermany : ScoreGermany + ScoreHexGermany;
    const std::string text =
        "<align=center><size=45>Игра окончена!</size></align>\n\n"
        "Игрок РККА набрал <color=red>" +
        std::to_string(shownRKKA) + "</color> " + Functions::LanguageScore(shownRKKA) + ".\n" +
        "Игрок вермахта набрал <color=red>" + std::to_string(shownGermany) + "</color> " +
        Functions::LanguageScore(shownGermany) + ".";
    View->OpenDialog(text, false, [this] { FullQuit(true); }, {});
}

}  // namespace talver
