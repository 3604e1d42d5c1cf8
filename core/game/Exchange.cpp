#include "core/game/Exchange.h"

#include "core/data/ReceivedGameFile.h"
#include "core/db/DbJournal.h"
#include "core/game/Game.h"
#include "core/game/OrderScope.h"
#include "core/game/Token.h"
#include "core/platform/DataFolder.h"
#include "core/platform/INetworkLayer.h"
#include "net/codec/DecodeError.h"
#include "net/codec/MessageReader.h"
#include "net/codec/MessageWriter.h"

namespace talver {

using net::MessageReader;
using net::MessageWriter;

namespace {

IntArray ReadInts(MessageReader& in) {
    auto values = in.ReadIntArray();
    if (!values) return std::nullopt;
    return std::vector<int>(values->begin(), values->end());
}

void WriteInts(MessageWriter& out, const IntArray& values) {
    if (!values) return out.WriteIntArray(std::nullopt);
    out.WriteIntArray(std::vector<int32_t>(values->begin(), values->end()));
}

Side ReadSideValue(MessageReader& in) {
    const int32_t value = in.ReadSide();
    if (value < 0 || value > 2)
        throw net::DecodeError("неизвестная сторона " + std::to_string(value));
    return static_cast<Side>(value);
}

std::vector<int> OrEmpty(const IntArray& values) {
    return values.value_or(std::vector<int>{});
}

enum class PieceKind { Any, Ground, Aircraft };

// Whether a message is an order of an open match. The others make sense before one is open on
// this device: the transfer of a saved match, the client's name, leaving, the other's view.
bool NeedsOpenMatch(uint32_t id) {
    switch (id) {
        case Exchange::SendDB_0_ClientRpc:
        case Exchange::SendDB_1_ClientRpc:
        case Exchange::SendNameToHostServerRpc:
        case Exchange::MatchTermsClientRpc:
        case Exchange::FullQuitServerRpc:
        case Exchange::FullQuitClientRpc:
        case Exchange::ScrollMapServerRpc:
        case Exchange::ScrollMapClientRpc:
            return false;
        default:
            return true;
    }
}

// A received hex index must lie on the map.
int MapHex(int hex) {
    if (hex < 0 || hex >= Game::HEX_MAX)
        throw net::DecodeError("гекс " + std::to_string(hex) + " вне карты");
    return hex;
}

// A received route: routeLength map hexes at the start of the array.
void CheckRoute(const IntArray& route, int routeLength) {
    const size_t size = route ? route->size() : 0;
    if (routeLength < 0 || static_cast<size_t>(routeLength) > size)
        throw net::DecodeError("длина маршрута " + std::to_string(routeLength) +
                               " при массиве из " + std::to_string(size));
    for (int i = 0; i < routeLength; ++i) MapHex((*route)[i]);
}

}  // namespace

Exchange::Exchange(Game& game, INetworkLayer& net) : game_(game), net_(net) {
    RegisterHandlers();
}

void Exchange::SendLeg(Leg leg, std::vector<uint8_t> bytes) {
    if (!net_.IsRunning()) return;
    if (leg == Leg::ToAll && !net_.IsServer()) return;
    if (leg == Leg::ToHost && net_.IsServer()) return;
    net_.Send(std::move(bytes));
}

void Exchange::Issue(const char* name, uint32_t toHostId, uint32_t toAllId,
                     const std::function<void(MessageWriter&)>& encode,
                     const std::function<void()>& apply) {
    const bool host = net_.IsRunning() && net_.IsServer();
    MessageWriter out(host ? toAllId : toHostId);
    encode(out);
    SendLeg(host ? Leg::ToAll : Leg::ToHost, std::move(out).Finish());
    Apply(name, false, apply);
}

void Exchange::Apply(const char* name, bool remote, const std::function<void()>& apply) {
    try {
        // One order, one scope: a failure part-way leaves the file and the memory as before.
        OrderScope scope(game_);
        apply();
        scope.Commit();
    } catch (const std::exception& e) {
        game_.LogError(std::string(name) + ": " + e.what());
    }
    if (OnApplied) OnApplied(name, remote);
}

void Exchange::Refuse(const std::string& why) {
    ++refused_;
    game_.LogError("Сообщение отклонено: " + why);
}

// ---- operations ----

void Exchange::MoveToken(int tokenId, int hexId, const IntArray& route, int routeLength) {
    Issue(
        "MoveToken", MoveTokenServerRpc, MoveTokenClientRpc,
        [&](MessageWriter& out) {
            out.WriteInt(tokenId);
            out.WriteInt(hexId);
            WriteInts(out, route);
            out.WriteInt(routeLength);
        },
        [&] {
            auto it = game_.Tokens.find(tokenId);
            if (it == game_.Tokens.end()) throw RulesError("нет фишки " + std::to_string(tokenId));
            it->second->MoveToken(hexId, OrEmpty(route), routeLength);
        });
}

void Exchange::DoRegenFromPanel(Side side, int oldTokenId, int newTokenId, int score) {
    Issue(
        "DoRegenFromPanel", DoRegenFromPanelServerRpc, DoRegenFromPanelClientRpc,
        [&](MessageWriter& out) {
            out.WriteSide(static_cast<int32_t>(side));
            out.WriteInt(oldTokenId);
            out.WriteInt(newTokenId);
            out.WriteInt(score);
        },
        [&] { game_.DoRegenFromPanel(side, oldTokenId, newTokenId, score); });
}

void Exchange::DoRegenFromHex(Side side, int newTokenId, int score, int hex) {
    Issue(
        "DoRegenFromHex", DoRegenFromHexServerRpc, DoRegenFromHexClientRpc,
        [&](MessageWriter& out) {
            out.WriteSide(static_cast<int32_t>(side));
            out.WriteInt(newTokenId);
            out.WriteInt(score);
            out.WriteInt(hex);
        },
        [&] { game_.DoRegenFromHex(side, newTokenId, score, hex); });
}

void Exchange::DoRegenFromMap(int oldTokenId, int newTokenId) {
    Issue(
        "DoRegenFromMap", DoRegenFromMapServerRpc, DoRegenFromMapClientRpc,
        [&](MessageWriter& out) {
            out.WriteInt(oldTokenId);
            out.WriteInt(newTokenId);
        },
        [&] { game_.DoRegenFromMap(oldTokenId, newTokenId); });
}

void Exchange::SetAvia(int hexId, int tokenId) {
    Issue(
        "SetAvia", SetAviaServerRpc, SetAviaClientRpc,
        [&](MessageWriter& out) {
            out.WriteInt(hexId);
            out.WriteInt(tokenId);
        },
        [&] { game_.SetAvia(hexId, tokenId); });
}

void Exchange::ResetAvia(Side side) {
    Issue(
        "ResetAvia", ResetAviaServerRpc, ResetAviaClientRpc,
        [&](MessageWriter& out) { out.WriteSide(static_cast<int32_t>(side)); },
        [&] { game_.ResetAvia(side); });
}

void Exchange::ChangeStep() {
    Issue(
        "ChangeStep", ChangeStepServerRpc, ChangeStepClientRpc, [](MessageWriter&) {},
        [&] { game_.ChangeStep(); });
}

void Exchange::RegenDone(Side side, int weather, bool isContinueAfter5) {
    Issue(
        "RegenDone", RegenDoneServerRpc, RegenDoneClientRpc,
        [&](MessageWriter& out) {
            out.WriteSide(static_cast<int32_t>(side));
            out.WriteInt(weather);
            out.WriteBool(isContinueAfter5);
        },
        [&] { game_.RegenDone(side, weather, isContinueAfter5); });
}

void Exchange::ChangeControlToDefender(int hex) {
    Issue(
        "ChangeControlToDefender", ChangeControlToDefenderServerRpc,
        ChangeControlToDefenderClientRpc, [&](MessageWriter& out) { out.WriteInt(hex); },
        [&] { game_.ChangeControlToDefender(hex); });
}

void Exchange::ChangeControlToAggressor() {
    Issue(
        "ChangeControlToAggressor", ChangeControlToAggressorServerRpc,
        ChangeControlToAggressorClientRpc, [](MessageWriter&) {},
        [&] { game_.ChangeControlToAggressor(); });
}

void Exchange::SetTokenSelected(int id, bool isOn) {
    Issue(
        "SetTokenSelected", SetTokenSelectedServerRpc, SetTokenSelectedClientRpc,
        [&](MessageWriter& out) {
            out.WriteInt(id);
            out.WriteBool(isOn);
        },
        [&] { game_.SetTokenSelected(id, isOn); });
}

void Exchange::CancelBattle() {
    Issue(
        "CancelBattle", CancelBattleServerRpc, CancelBattleClientRpc, [](MessageWriter&) {},
        [&] { game_.CancelBattle(); });
}

void Exchange::Battle(const IntArray& cubes, const IntArray& aggTokens,
                      const IntArray& aggAviaTokens, const IntArray& defAviaTokens) {
    Issue(
        "Battle", BattleServerRpc, BattleClientRpc,
        [&](MessageWriter& out) {
            WriteInts(out, cubes);
            WriteInts(out, aggTokens);
            WriteInts(out, aggAviaTokens);
            WriteInts(out, defAviaTokens);
        },
        [&] {
            game_.Battle(OrEmpty(cubes), OrEmpty(aggTokens), OrEmpty(aggAviaTokens),
                         OrEmpty(defAviaTokens));
        });
}

void Exchange::ScrollMap(Vector2 position, Vector2 pivot, float scale) {
    const bool host = net_.IsRunning() && net_.IsServer();
    MessageWriter out(host ? ScrollMapClientRpc : ScrollMapServerRpc);
    out.WriteVector2(position.x, position.y);
    out.WriteVector2(pivot.x, pivot.y);
    out.WriteFloat(scale);
    SendLeg(host ? Leg::ToAll : Leg::ToHost, std::move(out).Finish());
    if (host) Apply("ScrollMap", false, [&] { game_.View->ScrollMap(position, pivot, scale); });
}

void Exchange::ShowFinalDialog() {
    Issue(
        "ShowFinalDialog", ShowFinalDialogServerRpc, ShowFinalDialogClientRpc,
        [](MessageWriter&) {}, [&] { game_.ShowFinalDialog(true); });
}

void Exchange::FullQuit(bool isRKKA) {
    Issue(
        "FullQuit", FullQuitServerRpc, FullQuitClientRpc,
        [&](MessageWriter& out) { out.WriteBool(isRKKA); }, [&] { game_.FullQuit(isRKKA); });
}

void Exchange::SendNameToHost(const std::string& clientName) {
    if (net_.IsHost()) return;
    MessageWriter out(SendNameToHostServerRpc);
    out.WriteString(clientName);
    SendLeg(Leg::ToHost, std::move(out).Finish());
}

void Exchange::SendMatchTerms(const MatchTerms& terms) {
    MessageWriter out(MatchTermsClientRpc);
    out.WriteBool(terms.isContinue);
    out.WriteString(terms.date);
    out.WriteString(terms.hostName);
    out.WriteBool(terms.isRKKA_PlayerOnHost);
    SendLeg(Leg::ToAll, std::move(out).Finish());
}

void Exchange::SendDB(const std::string& name) {
    if (!net_.IsRunning() || !net_.IsServer()) return;
    std::vector<uint8_t> file;
    try {
        // The file is sent as one file: a write-ahead log is taken into it first.
        const std::string path = game_.Platform().Folder.FullPath(name + ".db");
        const bool open = game_.Data && game_.Data->Path() == path;
        if (open) {
            DbJournal::ToOneFile(game_.Data->Con());
        } else {
            DbJournal::JoinClosedFile(path);
        }
        file = game_.Platform().Folder.ReadAll(name + ".db");
        if (open) DbJournal::HoldForPlay(game_.Data->Con());
    } catch (const std::exception& e) {
        game_.LogError(e.what());
        return;
    }
    const size_t first = std::min(file.size(), DB_FIRST_PART);
    MessageWriter head(SendDB_0_ClientRpc);
    head.WriteByteArray(std::vector<uint8_t>(file.begin(), file.begin() + first));
    SendLeg(Leg::ToAll, std::move(head).Finish());

    std::vector<uint8_t> rest(file.begin() + first, file.end());
    MessageWriter tail(SendDB_1_ClientRpc);
    tail.WriteString(name);
    tail.WriteByteArray(rest);
    SendLeg(Leg::ToAll, std::move(tail).Finish());
    Apply("SendDB_1", false, [&] { ReceiveDbSecond(name, {}); });
}

// ---- receiving ----

void Exchange::Add(uint32_t id, const char* name, Leg leg,
                   std::function<void(MessageReader&)> apply) {
    handlers_.emplace(id, Handler{name, leg, std::move(apply)});
}

void Exchange::RegisterHandlers() {
    // A received piece id must name a piece of the match, of the kind the order moves.
    auto piece = [this](int id, PieceKind kind = PieceKind::Any) {
        auto it = game_.Tokens.find(id);
        if (it == game_.Tokens.end())
            throw net::DecodeError("неизвестная фишка " + std::to_string(id));
        const bool avia = it->second->IsAvia;
        if ((kind == PieceKind::Ground && avia) || (kind == PieceKind::Aircraft && !avia))
            throw net::DecodeError("фишка " + std::to_string(id) + " не того рода");
        return id;
    };
    auto pair = [this](uint32_t toHost, uint32_t toAll, const char* name,
                       std::function<void(MessageReader&)> apply) {
        Add(toHost, name, Leg::ToHost, apply);
        Add(toAll, name, Leg::ToAll, std::move(apply));
    };
    pair(MoveTokenServerRpc, MoveTokenClientRpc, "MoveToken", [this, piece](MessageReader& in) {
        const int tokenId = in.ReadInt(), hexId = in.ReadInt();
        const IntArray route = ReadInts(in);
        const int routeLength = in.ReadInt();
        in.ExpectEnd();
        piece(tokenId, PieceKind::Ground);
        MapHex(hexId);
        CheckRoute(route, routeLength);
        Apply("MoveToken", true, [&] {
            auto it = game_.Tokens.find(tokenId);
            if (it == game_.Tokens.end()) throw RulesError("нет фишки " + std::to_string(tokenId));
            it->second->MoveToken(hexId, OrEmpty(route), routeLength);
        });
    });
    pair(DoRegenFromPanelServerRpc, DoRegenFromPanelClientRpc, "DoRegenFromPanel",
         [this, piece](MessageReader& in) {
             const Side side = ReadSideValue(in);
             const int oldId = in.ReadInt(), newId = in.ReadInt(), score = in.ReadInt();
             in.ExpectEnd();
             piece(oldId, PieceKind::Ground);
             piece(newId, PieceKind::Ground);
             Apply("DoRegenFromPanel", true,
                   [&] { game_.DoRegenFromPanel(side, oldId, newId, score); });
         });
    pair(DoRegenFromHexServerRpc, DoRegenFromHexClientRpc, "DoRegenFromHex",
         [this, piece](MessageReader& in) {
             const Side side = ReadSideValue(in);
             const int newId = in.ReadInt(), score = in.ReadInt(), hex = in.ReadInt();
             in.ExpectEnd();
             piece(newId, PieceKind::Ground);
             MapHex(hex);
             Apply("DoRegenFromHex", true, [&] { game_.DoRegenFromHex(side, newId, score, hex); });
         });
    pair(DoRegenFromMapServerRpc, DoRegenFromMapClientRpc, "DoRegenFromMap",
         [this, piece](MessageReader& in) {
             const int oldId = in.ReadInt(), newId = in.ReadInt();
             in.ExpectEnd();
             piece(oldId, PieceKind::Ground);
             piece(newId, PieceKind::Ground);
             Apply("DoRegenFromMap", true, [&] { game_.DoRegenFromMap(oldId, newId); });
         });
    pair(SetAviaServerRpc, SetAviaClientRpc, "SetAvia", [this, piece](MessageReader& in) {
        const int hexId = in.ReadInt(), tokenId = in.ReadInt();
        in.ExpectEnd();
        MapHex(hexId);
        piece(tokenId, PieceKind::Aircraft);
        Apply("SetAvia", true, [&] { game_.SetAvia(hexId, tokenId); });
    });
    pair(ResetAviaServerRpc, ResetAviaClientRpc, "ResetAvia", [this](MessageReader& in) {
        const Side side = ReadSideValue(in);
        in.ExpectEnd();
        Apply("ResetAvia", true, [&] { game_.ResetAvia(side); });
    });
    pair(ChangeStepServerRpc, ChangeStepClientRpc, "ChangeStep", [this](MessageReader& in) {
        in.ExpectEnd();
        Apply("ChangeStep", true, [&] { game_.ChangeStep(); });
    });
    pair(RegenDoneServerRpc, RegenDoneClientRpc, "RegenDone", [this](MessageReader& in) {
        const Side side = ReadSideValue(in);
        const int weather = in.ReadInt();
        const bool after5 = in.ReadBool();
        in.ExpectEnd();
        if (weather < 0 || weather > 3)
            throw net::DecodeError("неизвестная погода " + std::to_string(weather));
        Apply("RegenDone", true, [&] { game_.RegenDone(side, weather, after5); });
    });
    pair(ChangeControlToDefenderServerRpc, ChangeControlToDefenderClientRpc,
         "ChangeControlToDefender", [this](MessageReader& in) {
             const int hex = MapHex(in.ReadInt());
             in.ExpectEnd();
             Apply("ChangeControlToDefender", true, [&] { game_.ChangeControlToDefender(hex); });
         });
    pair(ChangeControlToAggressorServerRpc, ChangeControlToAggressorClientRpc,
         "ChangeControlToAggressor", [this](MessageReader& in) {
             in.ExpectEnd();
             Apply("ChangeControlToAggressor", true, [&] { game_.ChangeControlToAggressor(); });
         });
    pair(SetTokenSelectedServerRpc, SetTokenSelectedClientRpc, "SetTokenSelected",
         [this, piece](MessageReader& in) {
             const int id = piece(in.ReadInt());
             const bool isOn = in.ReadBool();
             in.ExpectEnd();
             Apply("SetTokenSelected", true, [&] { game_.SetTokenSelected(id, isOn); });
         });
    pair(CancelBattleServerRpc, CancelBattleClientRpc, "CancelBattle", [this](MessageReader& in) {
        in.ExpectEnd();
        Apply("CancelBattle", true, [&] { game_.CancelBattle(); });
    });
    pair(BattleServerRpc, BattleClientRpc, "Battle", [this](MessageReader& in) {
        const IntArray cubes = ReadInts(in), agg = ReadInts(in), aggAvia = ReadInts(in),
                       defAvia = ReadInts(in);
        in.ExpectEnd();
        Apply("Battle", true, [&] {
            game_.Battle(OrEmpty(cubes), OrEmpty(agg), OrEmpty(aggAvia), OrEmpty(defAvia));
        });
    });
    pair(ScrollMapServerRpc, ScrollMapClientRpc, "ScrollMap", [this](MessageReader& in) {
        const auto position = in.ReadVector2(), pivot = in.ReadVector2();
        const float scale = in.ReadFloat();
        in.ExpectEnd();
        Apply("ScrollMap", true, [&] {
            game_.View->ScrollMap({position.x, position.y}, {pivot.x, pivot.y}, scale);
        });
    });
    pair(ShowFinalDialogServerRpc, ShowFinalDialogClientRpc, "ShowFinalDialog",
         [this](MessageReader& in) {
             in.ExpectEnd();
             Apply("ShowFinalDialog", true, [&] { game_.ShowFinalDialog(true); });
         });
    pair(FullQuitServerRpc, FullQuitClientRpc, "FullQuit", [this](MessageReader& in) {
        const bool isRKKA = in.ReadBool();
        in.ExpectEnd();
        Apply("FullQuit", true, [&] { game_.FullQuit(isRKKA); });
    });
    Add(SendDB_0_ClientRpc, "SendDB_0", Leg::ToAll, [this](MessageReader& in) {
        const auto bytes = in.ReadByteArray();
        in.ExpectEnd();
        Apply("SendDB_0", true, [&] { ReceiveDbFirst(bytes.value_or(std::vector<uint8_t>{})); });
    });
    Add(SendDB_1_ClientRpc, "SendDB_1", Leg::ToAll, [this](MessageReader& in) {
        const auto name = in.ReadString();
        const auto bytes = in.ReadByteArray();
        in.ExpectEnd();
        Apply("SendDB_1", true,
              [&] { ReceiveDbSecond(name.value_or(""), bytes.value_or(std::vector<uint8_t>{})); });
    });
    Add(SendNameToHostServerRpc, "SendNameToHost", Leg::ToHost, [this](MessageReader& in) {
        const auto name = in.ReadString();
        in.ExpectEnd();
        Apply("SendNameToHost", true, [&] { game_.SendNameToHost(name.value_or("")); });
    });
    Add(MatchTermsClientRpc, "MatchTerms", Leg::ToAll, [this](MessageReader& in) {
        MatchTerms terms;
        terms.isContinue = in.ReadBool();
        terms.date = in.ReadString().value_or("");
        terms.hostName = in.ReadString().value_or("");
        terms.isRKKA_PlayerOnHost = in.ReadBool();
        in.ExpectEnd();
        // Not an order: it opens the match file, so it runs outside any order's scope.
        try {
            if (OnMatchTerms) OnMatchTerms(terms);
        } catch (const std::exception& e) {
            game_.LogError(std::string("MatchTerms: ") + e.what());
        }
    });
}

void Exchange::OnMessage(uint64_t sender, std::span<const uint8_t> message) {
    if (!net_.IsRunning()) return;
    try {
        MessageReader in(message);
        auto it = handlers_.find(in.Id());
        if (it == handlers_.end())
            return Refuse("неизвестный идентификатор " + std::to_string(in.Id()));
        const Handler& handler = it->second;
        const bool host = net_.IsServer();
        if (handler.leg == Leg::ToHost && !(host && sender == CLIENT_CLIENT_ID)) {
            return Refuse(std::string(handler.name) + " от отправителя " + std::to_string(sender));
        }
        if (handler.leg == Leg::ToAll && !(!host && sender == HOST_CLIENT_ID)) {
            return Refuse(std::string(handler.name) + " от отправителя " + std::to_string(sender));
        }
        if (!game_.Data && NeedsOpenMatch(in.Id()))
            return Refuse(std::string(handler.name) + ": партия ещё не открыта");
        handler.apply(in);
    } catch (const net::DecodeError& e) {
        Refuse(e.what());
    }
}

}  // namespace talver

namespace talver {

// A received saved game is written beside the client's file and replaces it only once it has
// arrived whole and opens as a game database; a broken transfer leaves the old file untouched.
namespace {
constexpr const char* RECEIVED_PART = "second.db.part";
}

void Exchange::ReceiveDbFirst(const std::vector<uint8_t>& bytes) {
    if (net_.IsServer()) return;
    game_.Platform().Folder.WriteAll(RECEIVED_PART, bytes);
}

void Exchange::ReceiveDbSecond(const std::string& dbName, const std::vector<uint8_t>& bytes) {
    DataFolder& folder = game_.Platform().Folder;
    if (net_.IsServer()) {
        game_.PrepareState(dbName, folder.Path() + dbName + ".db", true, "", "");
        return;
    }
    if (!folder.Exists(RECEIVED_PART)) throw RulesError("первая часть файла партии не получена");
    folder.Append(RECEIVED_PART, bytes);
    const std::string part = folder.FullPath(RECEIVED_PART);
    if (auto problem = VerifyReceivedGameFile(part)) {
        folder.Delete(RECEIVED_PART);
        // A player waiting in the lobby is told, instead of waiting for a match that never starts.
        if (!game_.View->IsMatchShown()) {
            game_.View->LobbyNotice("Сохранённая партия не получена: файл повреждён.");
        }
        throw RulesError("полученный файл партии отклонён: " + *problem);
    }
    folder.Rename(RECEIVED_PART, "second.db");
    game_.PrepareState("second", folder.Path() + "second.db", true, "", "");
}

}  // namespace talver
