// The technical report on a device: the capture, the question after 500 ms, the mail on "yes".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/game/MailReports.h"
#include "core/platform/IMailer.h"
#include "core/tests/PairFixture.h"
#include "core/testsupport/TempDir.h"

namespace talver::testing {
namespace {

class TechnicalReportTest : public PairTest {
  protected:
    // The settings are written once the pair has settled, and only on the Red Army's device, which
    // is the one each test in this fixture taps and answers on.
    void SetUp() override {
        ::setenv("MAIL_PASS", "Ab3dE6gH9jK2mN5pQ8sT", 1);
        StartPair();
        ASSERT_TRUE(pair->Settle());
        Device& d = Rkka();
        for (const auto& [key, value] : {std::pair{"MAIL_FROM", "talver@example.org"},
                                         {"MAIL_TO_TECH", "tech@example.org"},
                                         {"MAIL_SMTP", "smtp.example.org"}})
            d.settings.Set(key, value);
        // The tests check this file's path and presence, not its content, so it need not be a
        // decodable picture.
        d.folder.WriteAll(SCREEN_FILE, {0x89, 'P', 'N', 'G'});
    }
    // The cast is to a reference, so a device with another kind of mailer throws std::bad_cast
    // here instead of giving a null to dereference.
    RecordingMailer& Mailer() { return dynamic_cast<RecordingMailer&>(Rkka().mailer); }
    std::string LogText() { return test::ReadBytes(Rkka().folder.FullPath("log.txt")); }
    // Taps the flag and waits for the question.
    void AskForReport() {
        // A failed ASSERT in this helper leaves only the helper; the calling test still runs on.
        ASSERT_TRUE(Rkka().screenMain.flagUSSR.Press());
        // The two waits bracket the 500 ms delay: nothing may be shown at 450 ms, and the question
        // must be there at 550 ms.
        pair->Advance(450);
        EXPECT_FALSE(Rkka().dialog.window.shown);
        pair->Advance(100);
        ASSERT_TRUE(Rkka().dialog.window.shown);
        EXPECT_EQ(Rkka().dialog.outputText.text, "Отправить отчёт разработчику?");
    }
};

TEST_F(TechnicalReportTest, YesSendsTheMatchFileTheLogAndTheScreenInOrder) {
    AskForReport();
    ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
    pair->Advance(100);
    ASSERT_EQ(Mailer().sent.size(), 1u);
    const MailMessage& m = Mailer().sent[0];
    EXPECT_EQ(m.from, "talver@example.org");
    EXPECT_EQ(m.to, "tech@example.org");
    EXPECT_EQ(m.subject, "Технический отчёт Скрелин (мультиплеер)");
    EXPECT_EQ(m.body, "Технический отчёт Скрелин (мультиплеер).");
    const std::vector<std::string> files = {Rkka().game.FullDBName,
                                            Rkka().folder.FullPath("log.txt"),
                                            Rkka().folder.FullPath("screen.png")};
    // Vector equality also compares positions, so the match file, the log and the screen must be
    // attached in exactly this order.
    EXPECT_EQ(m.attachments, files);
    EXPECT_EQ(Mailer().servers[0].user, "talver@example.org");
    EXPECT_EQ(Mailer().servers[0].port, 587);
    EXPECT_NE(LogText().find("Mail Sent.\n"), std::string::npos);
}

TEST_F(TechnicalReportTest, NoSendsNothingAndLeavesTheScreenshot) {
    AskForReport();
    ASSERT_TRUE(PlayerInput::Answer(Rkka(), false));
    pair->Advance(100);
    EXPECT_TRUE(Mailer().sent.empty());
    EXPECT_TRUE(Rkka().folder.Exists("screen.png"));
}

TEST_F(TechnicalReportTest, FailuresAreLoggedInFullAndSendNothingMore) {
    struct Case {
        std::function<void(Device&, RecordingMailer&)> arrange;
        std::string logged;
        size_t sent;
    };
    // Each case breaks one thing. A refused login still counts one message, because the mailer
    // records it before failing; a missing file or an empty recipient stops the report before the
    // mailer is reached, hence 0.
    const Case cases[] = {
        {[](Device&, RecordingMailer& m) { m.failWith = "Login denied"; },
         "MailException: Login denied >> at Game.SendSMTPAsync", 1},
        {[](Device& d, RecordingMailer&) { d.folder.Delete("screen.png"); },
         "MailException: Отчёт не отправлен: нет файла", 0},
        {[](Device& d, RecordingMailer&) { d.settings.Set("MAIL_TO_TECH", ""); },
         "MailException: Письмо не отправлено: не задана настройка MAIL_TO_TECH", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        // The cases share one device pair, so the count restarts here. The log is not cleared, so
        // each case needs a text that no earlier case has logged.
        Mailer().sent.clear();
        c.arrange(Rkka(), Mailer());
        AskForReport();
        ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
        pair->Advance(100);
        EXPECT_EQ(Mailer().sent.size(), c.sent);
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
        // Undoes all three kinds of breakage, whichever case ran, so the next case fails only for
        // its own reason.
        Mailer().failWith.reset();
        Rkka().settings.Set("MAIL_TO_TECH", "tech@example.org");
        Rkka().folder.WriteAll(SCREEN_FILE, {0x89, 'P', 'N', 'G'});
    }
}

TEST(TechnicalReport, BeforeAnyMatchFailsAndNamesWhy) {
    test::TempDir dir;
    DataFolder folder(dir.Path());
    try {
        // The empty third argument is the path of the match file. FAIL records the failure and
        // returns, so by default the handler below sees only what TechnicalReport throws.
        TechnicalReport("a@b", "c@d", "", folder);
        FAIL() << "a report without a match file";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Отчёт не отправлен: база данных игры ещё не открыта");
    }
}

}  // namespace
}  // namespace talver::testing
