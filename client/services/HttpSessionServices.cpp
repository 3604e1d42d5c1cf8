/*
 * Performs the session services' operations as JSON requests over HTTP. Initialize must run first:
 * it checks the base address and prepares the TLS configuration, without which Request answers
 * with an error and sends nothing. Each operation goes through Call, which has Request send it and
 * reduce the response to a JSON object or a ServiceError, then parses that object into the result
 * type. SignInAnonymously stores the token that later requests carry. Errors found before sending
 * are also delivered from the event loop, so a caller is not called back while still inside its
 * own call.
 */
#include "client/services/HttpSessionServices.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include "client/services/LobbyJson.h"

namespace talver {

namespace {

// Used both when a body is no JSON object and when an object lacks what the operation's parser
// needs.
const ServiceError kMalformed{0, "The services sent a malformed answer."};

// Encodes an id as one path segment: "a/b" becomes "a%2Fb" and cannot split the path.
std::string Segment(const std::string& s) {
    return QUrl::toPercentEncoding(QString::fromStdString(s)).toStdString();
}

// The services' own failure in an error answer, if it carries one.
std::optional<ServiceError> ErrorOf(const QByteArray& body, int status) {
    // A body that is not JSON gives an empty object here, so it ends as nullopt and the caller
    // falls back to the HTTP status.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue error = doc.object().value("error");
    if (!error.isObject()) return std::nullopt;
    const QJsonValue message = error.toObject().value("message");
    if (!message.isString()) return std::nullopt;
    const QJsonValue code = error.toObject().value("code");
    // An unknown or missing token keeps its status, so that the caller signs in again.
    if (status == ServiceError::UNAUTHORIZED)
        return ServiceError{status, message.toString().toStdString()};
    // With status 409, a numeric code of 16 in the body gives 16; a missing or non-numeric code
    // gives 409.
    return ServiceError{code.isDouble() ? code.toInt() : status, message.toString().toStdString()};
}

}  // namespace

// Request paths begin with a slash, so trailing ones are cut from the base address to avoid
// "//v1/lobbies".
HttpSessionServices::HttpSessionServices(std::string baseUrl, std::string caFile, int timeoutMs)
    : baseUrl_(QString::fromStdString(baseUrl)), caFile_(std::move(caFile)), timeoutMs_(timeoutMs) {
    while (baseUrl_.endsWith('/')) baseUrl_.chop(1);
}

HttpSessionServices::~HttpSessionServices() {
    // Replies in flight are dropped: their handlers must not run on a gone object.
    for (QNetworkReply* reply : manager_.findChildren<QNetworkReply*>()) {
        // Disconnecting comes first because abort() itself emits finished, which would run the
        // handler.
        reply->disconnect();
        reply->abort();
    }
}

// Checks the setup without contacting the services, so success says nothing about whether they can
// be reached. Calling it again clears an earlier setup error and leaves the token as it is.
void HttpSessionServices::Initialize(Reply<ServiceDone> reply) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    setupError_.reset();
    const QUrl url(baseUrl_);
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http") ||
        url.host().isEmpty()) {
        setupError_ = ServiceError{0, "Invalid services address: " + baseUrl_.toStdString()};
    } else if (!caFile_.empty()) {
        const auto roots = QSslCertificate::fromPath(QString::fromStdString(caFile_));
        if (roots.isEmpty()) {
            setupError_ = ServiceError{0, "No certificate could be read from " + caFile_};
        } else {
            // These roots replace the platform's rather than add to them: with a CA file set, only
            // chains ending in it are accepted.
            ssl.setCaCertificates(roots);
        }
    }
    // Stored even after a setup error, which is why Request tests setupError_ as well as ssl_.
    ssl_ = ssl;
    const auto error = setupError_;
    // The lambda holds its own copy of the error, so another Initialize before it runs does not
    // change this outcome.
    QTimer::singleShot(0, &manager_, [reply = std::move(reply), error] {
        if (!reply) return;
        if (error) {
            reply(*error);
        } else {
            reply(ServiceDone{});
        }
    });
}

// Sends one request and hands `answer` either a JSON object or an error. `path` is appended to the
// base address as it stands, so variable parts must already be encoded with Segment.
void HttpSessionServices::Request(const QByteArray& method, const std::string& path,
                                  std::optional<QJsonObject> body, Answer answer) {
    if (setupError_ || !ssl_) {
        const ServiceError error =
            setupError_.value_or(ServiceError{0, "The services are not initialised."});
        QTimer::singleShot(0, &manager_, [answer = std::move(answer), error] { answer(error); });
        return;
    }
    QNetworkRequest request(QUrl(baseUrl_ + QString::fromStdString(path)));
    request.setSslConfiguration(*ssl_);
    // A transfer that makes no progress for this long is aborted; finished is still emitted, so
    // the caller gets an answer.
    request.setTransferTimeout(timeoutMs_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Before sign-in the token is empty and the request goes out without the header.
    if (!token_.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token_);
    const QByteArray bytes =
        body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply* reply = manager_.sendCustomRequest(request, method, bytes);
    QObject::connect(
        reply, &QNetworkReply::finished, &manager_, [reply, answer = std::move(answer)] {
            // The reply is the sender of the signal being handled, so it is deleted later from the
            // event loop.
            reply->deleteLater();
            const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const int status = statusValue.isValid() ? statusValue.toInt() : 0;
            const QByteArray data = reply->readAll();
            // No HTTP status means no response arrived, for example on a refused connection. The
            // error code is then Qt's network error number, not an HTTP status.
            if (status == 0) {
                answer(ServiceError{static_cast<int>(reply->error()),
                                    reply->errorString().toStdString()});
                return;
            }
            if (status < 200 || status > 299) {
                answer(
                    ErrorOf(data, status)
                        .value_or(ServiceError{status, "HTTP status " + std::to_string(status)}));
                return;
            }
            // A successful response without a body counts as an empty object. That is enough for
            // the operations that return ServiceDone, while a parser that needs a field turns it
            // into kMalformed.
            if (data.isEmpty()) {
                answer(QJsonObject{});
                return;
            }
            QJsonParseError parse{};
            const QJsonDocument doc = QJsonDocument::fromJson(data, &parse);
            // A top-level array is refused too, since the parsers take an object.
            if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
                answer(kMalformed);
                return;
            }
            answer(doc.object());
        });
}

// Ties Request to a typed result: an error passes through unchanged, and a nullopt from `parse`
// becomes kMalformed. With a null `reply` the parser does not run either, so its side effects,
// such as storing the token, need a reply to be given.
template <typename T, typename Parse>
void HttpSessionServices::Call(const QByteArray& method, const std::string& path,
                               std::optional<QJsonObject> body, Reply<T> reply, Parse parse) {
    Request(method, path, std::move(body),
            [reply = std::move(reply), parse](const ServiceResult<QJsonObject>& r) {
                if (!reply) return;
                if (!r.Ok()) {
                    reply(r.Error());
                    return;
                }
                std::optional<T> value = parse(r.Value());
                if (!value) {
                    reply(kMalformed);
                    return;
                }
                reply(std::move(*value));
            });
}

void HttpSessionServices::SignInAnonymously(Reply<std::string> reply) {
    Call<std::string>("POST", "/v1/auth/anonymous", QJsonObject{}, std::move(reply),
                      [this](const QJsonObject& o) -> std::optional<std::string> {
                          // Both fields must be strings before the token is touched, so a
                          // malformed answer or a failed sign-in keeps the previous one. The token
                          // is stored before the reply runs, so requests made from the reply
                          // already carry it.
                          const QJsonValue token = o.value("token"), id = o.value("playerId");
                          if (!token.isString() || !id.isString()) return std::nullopt;
                          token_ = token.toString().toUtf8();
                          return id.toString().toStdString();
                      });
}

void HttpSessionServices::CreateLobby(const LobbyCreate& lobby, Reply<LobbyRecord> reply) {
    Call<LobbyRecord>("POST", "/v1/lobbies", lobbyjson::CreateToJson(lobby), std::move(reply),
                      lobbyjson::LobbyFromJson);
}

void HttpSessionServices::QueryLobbies(const LobbyQuery& query,
                                       Reply<std::vector<LobbyRecord>> reply) {
    const auto body = lobbyjson::QueryToJson(query);
    // No body means the query cannot be expressed; the error is given locally and nothing is sent.
    if (!body) {
        QTimer::singleShot(0, &manager_, [reply = std::move(reply)] {
            if (reply) reply(ServiceError{0, "The services cannot filter on an indexed slot."});
        });
        return;
    }
    Call<std::vector<LobbyRecord>>("POST", "/v1/lobbies/query", *body, std::move(reply),
                                   lobbyjson::LobbiesFromJson);
}

// The empty object makes the request body "{}", whereas nullopt, as in GetLobby, sends no body at
// all.
void HttpSessionServices::JoinLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) {
    Call<LobbyRecord>("POST", "/v1/lobbies/" + Segment(lobbyId) + "/join", QJsonObject{},
                      std::move(reply), lobbyjson::LobbyFromJson);
}

void HttpSessionServices::GetLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) {
    Call<LobbyRecord>("GET", "/v1/lobbies/" + Segment(lobbyId), std::nullopt, std::move(reply),
                      lobbyjson::LobbyFromJson);
}

void HttpSessionServices::UpdateLobbyData(const std::string& lobbyId,
                                          const std::map<std::string, LobbyDataEntry>& data,
                                          Reply<LobbyRecord> reply) {
    // Only the entries in `data` are sent, nested under the "data" key; the reply gets the lobby
    // record parsed from the answer.
    Call<LobbyRecord>("PATCH", "/v1/lobbies/" + Segment(lobbyId),
                      QJsonObject{{"data", lobbyjson::DataToJson(data)}}, std::move(reply),
                      lobbyjson::LobbyFromJson);
}

// The parser ignores the content, so a 2xx status with an empty body or with any JSON object is
// success.
void HttpSessionServices::SendHeartbeat(const std::string& lobbyId, Reply<ServiceDone> reply) {
    Call<ServiceDone>("POST", "/v1/lobbies/" + Segment(lobbyId) + "/heartbeat", QJsonObject{},
                      std::move(reply),
                      [](const QJsonObject&) { return std::optional(ServiceDone{}); });
}

void HttpSessionServices::DeleteLobby(const std::string& lobbyId, Reply<ServiceDone> reply) {
    Call<ServiceDone>("DELETE", "/v1/lobbies/" + Segment(lobbyId), std::nullopt, std::move(reply),
                      [](const QJsonObject&) { return std::optional(ServiceDone{}); });
}

// `maxConnections` is passed on without a range check here; a refusal comes back as the services'
// error.
void HttpSessionServices::CreateAllocation(int maxConnections, Reply<RelayAllocation> reply) {
    Call<RelayAllocation>("POST", "/v1/relay/allocations",
                          QJsonObject{{"maxConnections", maxConnections}}, std::move(reply),
                          lobbyjson::AllocationFromJson);
}

void HttpSessionServices::GetJoinCode(const std::string& allocationId, Reply<std::string> reply) {
    Call<std::string>("GET", "/v1/relay/allocations/" + Segment(allocationId) + "/joincode",
                      std::nullopt, std::move(reply),
                      [](const QJsonObject& o) -> std::optional<std::string> {
                          // A missing or non-string code, such as a bare number, gives kMalformed
                          // rather than an empty join code.
                          const QJsonValue code = o.value("joinCode");
                          if (!code.isString()) return std::nullopt;
                          return code.toString().toStdString();
                      });
}

void HttpSessionServices::JoinAllocation(const std::string& joinCode,
                                         Reply<JoinedAllocation> reply) {
    // The join code travels in the JSON body, where the serialiser escapes it, so it does not go
    // through Segment as the ids in paths do.
    Call<JoinedAllocation>("POST", "/v1/relay/join",
                           QJsonObject{{"joinCode", QString::fromStdString(joinCode)}},
                           std::move(reply), lobbyjson::JoinedFromJson);
}

}  // namespace talver
