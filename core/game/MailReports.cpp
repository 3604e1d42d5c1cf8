/*
 * Builds what the two mails carry: the result body is plain formatting of the values handed in,
 * while the technical report also looks on disk for each attachment before adding it.
 */
#include "core/game/MailReports.h"

#include <filesystem>
#include <stdexcept>

#include "core/platform/DataFolder.h"

namespace talver {

std::string ResultReportBody(const MatchResult& r) {
    const std::string head = std::string("Скрелин, онлайн турнир# ") +
                             (r.isShortGame ? "5 ходов" : "10 ходов") + "# " + r.dbHost + "# ";
    // With scoreHexRKKA 3 and scoreRKKA 5 this line ends in "3# 5# 8": honour, glory, then their
    // sum.
    const std::string lineRKKA = head + r.nameRKKA + "# РККА# " + std::to_string(r.scoreHexRKKA) +
                                 "# " + std::to_string(r.scoreRKKA) + "# " +
                                 std::to_string(r.scoreRKKA + r.scoreHexRKKA) + "\n";
    const std::string lineGermany =
        head + r.nameGermany + "# вермахт# " + std::to_string(r.scoreHexGermany) + "# " +
        std::to_string(r.scoreGermany) + "# " + std::to_string(r.scoreGermany + r.scoreHexGermany);
    return lineRKKA + lineGermany;
}

MailMessage TechnicalReport(const std::string& from, const std::string& to,
                            const std::string& matchFile, const DataFolder& folder) {
    if (matchFile.empty())
        throw std::runtime_error("Отчёт не отправлен: база данных игры ещё не открыта");
    MailMessage message{from, to, TECH_SUBJECT, TECH_BODY, {}};
    for (const std::string& path :
         {matchFile, folder.FullPath("log.txt"), folder.FullPath(SCREEN_FILE)}) {
        // With an error code the check returns false instead of throwing, so a path that cannot be
        // examined gets the same message as a missing file.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            throw std::runtime_error("Отчёт не отправлен: нет файла " + path);
        message.attachments.push_back(path);
    }
    return message;
}

}  // namespace talver
