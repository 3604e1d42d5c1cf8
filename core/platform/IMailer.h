#pragma once
// Sending e-mail (the result of a match, the technical report).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/FrameLoop.h"

namespace talver {

struct MailServer {
    std::string host;         // SMTP host name or address
    int port = 587;           // submission port; STARTTLS is required
    std::string user;         // login
    std::string password;     // never logged
    std::string caFile;       // extra trusted roots (PEM), besides the platform's; may be empty
    int timeoutSeconds = 30;  // bounds the whole send, connection included
};

struct MailMessage {
    std::string from;
    std::string to;
    std::string subject;
    std::string body;                      // plain text, UTF-8
    std::vector<std::string> attachments;  // paths of files to attach, in this order
};

class IMailer {
  public:
    using Done = std::function<void(const std::optional<std::string>& error)>;

    virtual ~IMailer() = default;
    // Sends the message and waits for the outcome. Returns nullopt on success, else the
    // error's text.
    virtual std::optional<std::string> Send(const MailServer& server,
                                            const MailMessage& message) = 0;

    // Sends the message and calls `done` with the outcome on the thread that runs `frames`.
    // `done` belongs to `owner`: FrameLoop::CancelAll(owner) drops it. This one sends at once
    // and calls `done` before returning; a mailer that talks to a server sends off the main
    // thread and calls `done` at a later frame.
    virtual void SendAsync(const MailServer& server, const MailMessage& message, FrameLoop& frames,
                           TimerOwner owner, Done done) {
        (void)frames;
        (void)owner;
        done(Send(server, message));
    }
};

// A mailer that sends nothing and records what it was asked to send; it fails when told to.
class RecordingMailer : public IMailer {
  public:
    std::optional<std::string> Send(const MailServer& server, const MailMessage& message) override {
        sent.push_back(message);
        servers.push_back(server);
        return failWith;
    }
    std::vector<MailMessage> sent;        // every message asked for, in order
    std::vector<MailServer> servers;      // the server of each
    std::optional<std::string> failWith;  // the error to report, nullopt to succeed
};

}  // namespace talver
