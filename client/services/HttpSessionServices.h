#pragma once
// The lobby and relay services of talver-services over HTTPS, with Qt's network access on the
// Qt event loop: every reply comes later from the event loop, never inside the call. The
// services' address and a CA file are settings (the platform's roots when no file is given);
// host names are checked as usual. Each request has a time-out. The bearer token of the
// anonymous sign-in is kept for the run.
//
// Failures become ServiceError: an answer of the services carries its own message and code
// (the HTTP status); a request that got no answer carries the network error's text and code
// (a QNetworkReply::NetworkError value), a malformed answer code 0.

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/session/ISessionServices.h"

class QNetworkReply;

namespace talver {

class HttpSessionServices : public ISessionServices {
  public:
    static constexpr int DEFAULT_TIMEOUT_MS = 10000;

    // baseUrl: "https://host:port" of the API. caFile: PEM roots to trust instead of the
    // platform's; empty for the platform's.
    HttpSessionServices(std::string baseUrl, std::string caFile,
                        int timeoutMs = DEFAULT_TIMEOUT_MS);
    ~HttpSessionServices() override;
    HttpSessionServices(const HttpSessionServices&) = delete;
    HttpSessionServices& operator=(const HttpSessionServices&) = delete;

    void Initialize(Reply<ServiceDone> reply) override;
    void SignInAnonymously(Reply<std::string> reply) override;
    void CreateLobby(const LobbyCreate& lobby, Reply<LobbyRecord> reply) override;
    void QueryLobbies(const LobbyQuery& query, Reply<std::vector<LobbyRecord>> reply) override;
    void JoinLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) override;
    void GetLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) override;
    void UpdateLobbyData(const std::string& lobbyId,
                         const std::map<std::string, LobbyDataEntry>& data,
                         Reply<LobbyRecord> reply) override;
    void SendHeartbeat(const std::string& lobbyId, Reply<ServiceDone> reply) override;
    void DeleteLobby(const std::string& lobbyId, Reply<ServiceDone> reply) override;
    void CreateAllocation(int maxConnections, Reply<RelayAllocation> reply) override;
    void GetJoinCode(const std::string& allocationId, Reply<std::string> reply) override;
    void JoinAllocation(const std::string& joinCode, Reply<JoinedAllocation> reply) override;

  private:
    // The answer's JSON object (empty for 204), or the failure.
    using Answer = std::function<void(const ServiceResult<QJsonObject>&)>;
    void Request(const QByteArray& method, const std::string& path, std::optional<QJsonObject> body,
                 Answer answer);
    template <typename T, typename Parse>
    void Call(const QByteArray& method, const std::string& path, std::optional<QJsonObject> body,
              Reply<T> reply, Parse parse);

    QString baseUrl_;
    std::string caFile_;
    int timeoutMs_;
    std::optional<QSslConfiguration> ssl_;  // set by Initialize
    std::optional<ServiceError> setupError_;
    QByteArray token_;
    QNetworkAccessManager manager_;
};

}  // namespace talver
