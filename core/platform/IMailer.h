#pragma once
// Sending e-mail (the result of a match, the technical report).

#include <optional>
#include <string>
#include <vector>

namespace talver {

struct MailServer {
    std::string host;      // SMTP host
    int port = 587;        // submission port; STARTTLS is required
    std::string user;      // login
    std::string password;  // never logged
};

struct MailMessage {
    std::string from;
    std::string to;
    std::string subject;
    std::string body;                      // plain text, UTF-8
    std::vector<std::string> attachments;  // paths of files to attach
};

class IMailer {
  public:
    virtual ~IMailer() = default;
    // Sends the message and waits for the outcome. Returns nullopt on success, else the
    // error's text.
    virtual std::optional<std::string> Send(const MailServer& server,
                                            const MailMessage& message) = 0;
};

// A mailer that sends nothing and records what it was asked to send; it fails when told to.
class RecordingMailer : public IMailer {
  public:
    std::optional<std::string> Send(const MailServer&, const MailMessage& message) override {
        sent.push_back(message);
        return failWith;
    }
    std::vector<MailMessage> sent;        // every message asked for, in order
    std::optional<std::string> failWith;  // the error to report, nullopt to succeed
};

}  // namespace talver
