#pragma once
// Mail through libcurl: SMTP with STARTTLS required, the server's certificate checked against
// the platform's roots (and the account's extra CA file) and the host name, login with the
// account's user and password, the body as UTF-8 plain text and the attachments in order. The
// time-out bounds the whole send. The password goes to libcurl only: no error text holds it.
// Used by the program and by talver-cli; core/ sees it as an IMailer.

#include "core/platform/BackgroundMailer.h"

namespace talver {

class CurlMailer : public BackgroundMailer {
  public:
    CurlMailer();
    ~CurlMailer() override;

    std::optional<std::string> Send(const MailServer& server, const MailMessage& message) override;
};

}  // namespace talver
