#pragma once
// The JSON forms of talver-services' lobbies, queries and allocations, both ways. Parsing is
// strict about types: a missing or mistyped field makes the whole answer malformed (nullopt).

#include <QJsonObject>
#include <optional>

#include "core/session/ISessionServices.h"

namespace talver::lobbyjson {

QJsonObject DataToJson(const std::map<std::string, LobbyDataEntry>& data);
QJsonObject CreateToJson(const LobbyCreate& lobby);
// nullopt when the query filters on a field the services cannot filter on.
std::optional<QJsonObject> QueryToJson(const LobbyQuery& query);

std::optional<LobbyRecord> LobbyFromJson(const QJsonObject& o);
std::optional<std::vector<LobbyRecord>> LobbiesFromJson(const QJsonObject& o);
std::optional<RelayAllocation> AllocationFromJson(const QJsonObject& o);
std::optional<JoinedAllocation> JoinedFromJson(const QJsonObject& o);

}  // namespace talver::lobbyjson
