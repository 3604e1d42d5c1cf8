/*
 * Sends one mail per call over SMTP with libcurl and returns nullopt on success, otherwise the
 * reason as text. Send turns down bad fields and missing attachments before libcurl starts, then
 * builds the MIME parts, the envelope and the headers, sets the options and blocks until the
 * transfer ends. Each call makes its own easy handle, so calls share only the one-time global
 * start.
 */
#include "mail/CurlMailer.h"

#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "mail/MimeText.h"

namespace talver {

namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// curl_slist_append copies the line and returns the list's head: a new one for an empty list, the
// same one otherwise. When it fails the old list is untouched and still owned by `list`, so the
// throw leaks nothing.
void Append(ListPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    (void)list.release();
    // Released before this reset because `grown` is the same head once the list has an entry;
    // reset alone would free it and then keep the dangling pointer.
    list.reset(grown);
}

// The media type of an attachment, by its file name.
const char* MediaType(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext == ".png") return "image/png";
    if (ext == ".txt") return "text/plain; charset=UTF-8";
    if (ext == ".db") return "application/vnd.sqlite3";
    return "application/octet-stream";
}

// "::1" becomes "[::1]", so its colons are not mistaken for the one before the port; host names
// and IPv4 addresses have none and pass unchanged.
std::string HostForUrl(const std::string& host) {
    // An IPv6 address stands in brackets in the URL.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Checks what goes into the envelope and the headers: no line breaks, no angle brackets.
std::optional<std::string> CheckFields(const MailServer& server, const MailMessage& message) {
    // Send wraps both addresses in angle brackets and joins these values into header lines, where
    // a line break would start another header.
    const std::pair<const char*, const std::string*> fields[] = {{"SMTP host", &server.host},
                                                                 {"sender", &message.from},
                                                                 {"recipient", &message.to},
                                                                 {"subject", &message.subject}};
    for (const auto& [name, value] : fields) {
        if (!IsSafeHeaderValue(*value) || value->find_first_of("<>") != std::string::npos)
            return std::string("Mail not sent: the ") + name + " holds characters not allowed";
    }
    if (server.host.empty()) return "Mail not sent: no SMTP host";
    return std::nullopt;
}

// Adds the body and the attachments; the error's text when a part cannot be made.
std::optional<std::string> AddParts(curl_mime* mime, const MailMessage& message) {
    curl_mimepart* body = curl_mime_addpart(mime);
    // The length is passed, so a zero byte does not end the body early; libcurl copies the data.
    curl_mime_data(body, message.body.data(), message.body.size());
    curl_mime_type(body, "text/plain; charset=UTF-8");
    curl_mime_encoder(body, "base64");
    for (const std::string& path : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime);
        // Opens no transfer yet: the file's content is read while the mail is being sent, so the
        // file must stay in place until then.
        if (curl_mime_filedata(part, path.c_str()) != CURLE_OK)
            return "Mail not sent: cannot attach " + path;
        curl_mime_type(part, MediaType(path));
        curl_mime_encoder(part, "base64");
    }
    return std::nullopt;
}

// libcurl (and with it the TLS library, which reads its configuration files) starts at the
// first mail, not with the program: the window's first frame does not wait for it.
void StartCurl() {
    // Sends on several threads may arrive here together; the later ones wait until the first has
    // finished the initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlMailer::CurlMailer() = default;

// Joined here rather than left to the base class: once this destructor is done, a virtual call to
// Send no longer reaches this override.
CurlMailer::~CurlMailer() {
    JoinAll();
}

std::optional<std::string> CurlMailer::Send(const MailServer& server, const MailMessage& message) {
    if (auto bad = CheckFields(server, message)) return bad;
    for (const std::string& path : message.attachments) {
        std::error_code ec;
        // With `ec` a file system error gives false instead of an exception; a directory is
        // refused too.
        if (!std::filesystem::is_regular_file(path, ec)) return "Mail not sent: no file " + path;
    }
    StartCurl();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return "Mail not sent: libcurl could not start";
    CURL* c = curl.get();
    // Declared after `curl`, so it is freed before the easy handle it was made from.
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    if (auto bad = AddParts(mime.get(), message)) return bad;

    // libcurl keeps only the pointers to these lists and to the MIME tree, so they must outlive
    // curl_easy_perform; string options it copies.
    ListPtr recipients, headers;
    Append(recipients, "<" + message.to + ">");
    Append(headers, "From: <" + message.from + ">");
    Append(headers, "To: <" + message.to + ">");
    Append(headers, "Subject: " + HeaderText(message.subject));

    const std::string url = "smtp://" + HostForUrl(server.host) + ":" + std::to_string(server.port);
    const std::string mailFrom = "<" + message.from + ">";
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!server.caFile.empty()) {
        // The extra roots in CAINFO, the platform's in the system's folder of roots.
        curl_easy_setopt(c, CURLOPT_CAINFO, server.caFile.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(server.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) return std::nullopt;
    std::string error = std::string("Mail not sent to ") + server.host + ":" +
                        std::to_string(server.port) + ": " + curl_easy_strerror(code);
    // The buffer stays empty when libcurl has no detail beyond the code's general text.
    if (errorText[0]) error += " (" + std::string(errorText) + ")";
    return error;
}

}  // namespace talver
