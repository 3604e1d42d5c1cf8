/*
 * Converts the session's lobby and relay types to JSON for requests and back from answers. The
 * reading side rests on small helpers that each fetch one field and give nullopt when it is
 * missing or of the wrong type; the record parsers gather these and give up the whole record if a
 * required one failed. LobbiesFromJson runs LobbyFromJson on each element, so one bad lobby
 * rejects the list. A lobby's host id, data and visibility are treated more leniently.
 */
#include "client/services/LobbyJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>

namespace talver::lobbyjson {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A null result is the signal on which QueryToJson refuses the query, so a new field stays
// unusable in queries until it gets a case here.
const char* FieldName(LobbyField f) {
    switch (f) {
        case LobbyField::AvailableSlots:
            return "availableSlots";
        case LobbyField::Created:
            return "created";
        case LobbyField::Name:
            return "name";
        default:
            return nullptr;  // indexed slots have no name of their own on the services
    }
}

const char* OpName(LobbyCompare c) {
    switch (c) {
        case LobbyCompare::Equal:
            return "EQ";
        case LobbyCompare::NotEqual:
            return "NE";
        case LobbyCompare::Greater:
            return "GT";
        case LobbyCompare::GreaterOrEqual:
            return "GE";
        case LobbyCompare::Less:
            return "LT";
        case LobbyCompare::LessOrEqual:
            return "LE";
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when an enumerator is added without a name.
    return "EQ";
}

std::optional<std::string> Text(const QJsonObject& o, const char* key) {
    // A missing key yields an undefined value, which fails the type test just as a number or null
    // does. An empty string passes.
    const QJsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString().toStdString();
}

std::optional<int> Int(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The range test comes first because converting a double that does not fit an int is
    // undefined. The comparison then refuses fractions: 2.5 becomes 2, which differs, while 3.0
    // passes as 3.
    if (d < -1e9 || d > 1e9 || d != static_cast<double>(static_cast<int>(d))) return std::nullopt;
    return static_cast<int>(d);
}

std::optional<std::vector<uint8_t>> Bytes(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    // Aborting on errors turns a single stray character into a refusal; the default decoding would
    // skip it and return other bytes than were sent. An empty string decodes to an empty vector
    // and is accepted.
    const auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::vector<uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

// One bad entry refuses the whole list, but an empty array is valid and gives no endpoints.
std::optional<std::vector<RelayEndpoint>> Endpoints(const QJsonObject& o) {
    const QJsonValue v = o.value("serverEndpoints");
    if (!v.isArray()) return std::nullopt;
    std::vector<RelayEndpoint> endpoints;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject()) return std::nullopt;
        const QJsonObject eo = e.toObject();
        const auto type = Text(eo, "connectionType");
        const auto host = Text(eo, "host");
        const auto port = Int(eo, "port");
        // The port's range has to be checked before the narrowing below: 70000 cast to 16 bits
        // would quietly become 4464.
        if (!type || !host || !port || *port < 1 || *port > 65535) return std::nullopt;
        endpoints.push_back({*type, *host, static_cast<uint16_t>(*port)});
    }
    return endpoints;
}

}  // namespace

QJsonObject DataToJson(const std::map<std::string, LobbyDataEntry>& data) {
    QJsonObject o;
    for (const auto& [key, entry] : data) {
        o.insert(Q(key),
                 QJsonObject{{"value", Q(entry.value)},
                             {"visibility",
                              entry.visibility == LobbyVisibility::Member ? "member" : "public"}});
    }
    return o;
}

QJsonObject CreateToJson(const LobbyCreate& lobby) {
    return {{"name", Q(lobby.name)},
            {"maxPlayers", lobby.maxPlayers},
            {"data", DataToJson(lobby.data)}};
}

// One unsupported field fails the whole query. Leaving out just that filter would return lobbies
// the caller meant to exclude.
std::optional<QJsonObject> QueryToJson(const LobbyQuery& query) {
    QJsonArray filters, order;
    for (const LobbyFilter& f : query.filters) {
        const char* field = FieldName(f.field);
        if (!field) return std::nullopt;
        filters.append(
            QJsonObject{{"field", field}, {"op", OpName(f.compare)}, {"value", Q(f.value)}});
    }
    for (const LobbyOrder& o : query.order) {
        const char* field = FieldName(o.field);
        if (!field) return std::nullopt;
        order.append(QJsonObject{{"field", field}, {"asc", o.ascending}});
    }
    return QJsonObject{{"count", query.count}, {"filters", filters}, {"order", order}};
}

std::optional<LobbyRecord> LobbyFromJson(const QJsonObject& o) {
    LobbyRecord r;
    const auto id = Text(o, "id"), name = Text(o, "name"), created = Text(o, "created");
    const auto maxPlayers = Int(o, "maxPlayers"), freeSlots = Int(o, "availableSlots");
    if (!id || !name || !created || !maxPlayers || !freeSlots) return std::nullopt;
    // The text is turned into milliseconds since the epoch: "1970-01-01T00:00:01.500Z" gives 1500.
    // Qt reads a time without a zone as local time, so the answer should carry its zone.
    const QDateTime at = QDateTime::fromString(Q(*created), Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    r.id = *id;
    r.name = *name;
    r.maxPlayers = *maxPlayers;
    r.availableSlots = *freeSlots;
    r.created =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
    // A missing host id is no error and is kept as an empty string.
    r.hostId = Text(o, "hostId").value_or("");
    const QJsonValue data = o.value("data");
    // An absent "data" leaves the map empty. An explicit null counts as present, is not an object,
    // and so refuses the lobby.
    if (!data.isUndefined()) {
        if (!data.isObject()) return std::nullopt;
        const QJsonObject d = data.toObject();
        for (auto it = d.begin(); it != d.end(); ++it) {
            if (!it.value().isObject()) return std::nullopt;
            const auto value = Text(it.value().toObject(), "value");
            if (!value) return std::nullopt;
            LobbyDataEntry entry;
            entry.value = *value;
            // Comparing the optional directly also covers a missing visibility: nullopt is not
            // equal to "member", so anything but that exact word is read as public.
            entry.visibility = Text(it.value().toObject(), "visibility") == "member"
                                   ? LobbyVisibility::Member
                                   : LobbyVisibility::Public;
            r.data[it.key().toStdString()] = entry;
        }
    }
    return r;
}

std::optional<std::vector<LobbyRecord>> LobbiesFromJson(const QJsonObject& o) {
    const QJsonValue results = o.value("results");
    if (!results.isArray()) return std::nullopt;
    std::vector<LobbyRecord> lobbies;
    for (const QJsonValue& v : results.toArray()) {
        if (!v.isObject()) return std::nullopt;
        auto lobby = LobbyFromJson(v.toObject());
        if (!lobby) return std::nullopt;
        lobbies.push_back(std::move(*lobby));
    }
    return lobbies;
}

std::optional<RelayAllocation> AllocationFromJson(const QJsonObject& o) {
    const auto id = Text(o, "allocationId");
    const auto endpoints = Endpoints(o);
    const auto idBytes = Bytes(o, "allocationIdBytes"), key = Bytes(o, "key"),
               data = Bytes(o, "connectionData");
    if (!id || !endpoints || !idBytes || !key || !data) return std::nullopt;
    // The values are matched to members by position. The last three have the same type, so
    // swapping two of them would still compile.
    return RelayAllocation{*id, *endpoints, *idBytes, *key, *data};
}

// Takes no textual allocation id, unlike AllocationFromJson, but requires the host's connection
// data in addition to the player's own.
std::optional<JoinedAllocation> JoinedFromJson(const QJsonObject& o) {
    const auto endpoints = Endpoints(o);
    const auto idBytes = Bytes(o, "allocationIdBytes"), key = Bytes(o, "key"),
               data = Bytes(o, "connectionData"), hostData = Bytes(o, "hostConnectionData");
    if (!endpoints || !idBytes || !key || !data || !hostData) return std::nullopt;
    return JoinedAllocation{*endpoints, *idBytes, *key, *data, *hostData};
}

}  // namespace talver::lobbyjson
