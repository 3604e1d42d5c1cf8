// The lobby and relay route of NetConnection: the lobby list, the host's lobby with its
// heartbeat and join-wait, the host's and the client's relay starts, and cancelling a lobby.
#include <algorithm>

#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/platform/INetworkLayer.h"
#include "core/platform/Log.h"
#include "core/platform/Version.h"
#include "core/session/NetConnection.h"

namespace talver {

namespace {

constexpr const char* kDomain = "session";
// CreateLobby's done text and the date in LobbyPrepare both add this to the lobby's creation time,
// so both places must keep using the same offset. A lobby created at 20:30 is dated 02:30 of the
// next day.
constexpr auto kCreatedOffset = std::chrono::hours(6);
constexpr double kRelayCodePollMs = 1000;
// The first new sign-in is made 1 s after the failure that asked for it.
constexpr double kRenewAfterSignInMs = 2000;

// `text` without its first `count` characters (UTF-8 code points).
std::string DropCharacters(const std::string& text, int count) {
    std::size_t i = 0;
    // Each round takes one lead byte, then its continuation bytes (10xxxxxx), so the cut never
    // falls inside a Cyrillic letter. With count 4, "417 Иван" gives "Иван"; a text shorter than
    // count gives an empty one, since i stops at the size.
    for (int n = 0; n < count && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(i);
}

std::string Entry(const LobbyRecord& lobby, const char* key) {
    const auto found = lobby.data.find(key);
    return found == lobby.data.end() ? "" : found->second.value;
}

// The pointer leads into the caller's vector, so it is good only while that vector lives
// unchanged. Null means that no endpoint has the wanted type, and callers must test for it.
const RelayEndpoint* DtlsEndpoint(const std::vector<RelayEndpoint>& endpoints) {
    const auto found = std::find_if(endpoints.begin(), endpoints.end(), [](const auto& e) {
        return e.connectionType == NetConnection::RELAY_CONNECTION_TYPE;
    });
    return found == endpoints.end() ? nullptr : &*found;
}

const ServiceError kNoDtlsEndpoint{0, "Relay offers no dtls endpoint."};
const ServiceError kNoLobbyHeld{0, "No lobby is held to read the relay code from."};
const ServiceError kLayerNotStarted{0, "The networking layer did not start."};

}  // namespace

// What a relay start hands over on success: data goes to the networking layer and is kept in
// relayPlace_, joinCode is kept in relayCode_.
struct NetConnection::Relay {
    RelayServerData data;
    std::string joinCode;
};

// Wraps a service callback so that an answer is dropped once alive_ has been released, instead of
// running on a destroyed object. It does not notice a start that was stopped meanwhile; the
// hostStart_ and clientStart_ numbers are for that.
template <typename F>
auto NetConnection::Guarded(F f) {
    return [alive = std::weak_ptr<bool>(alive_), f = std::move(f)](const auto& result) {
        if (alive.lock()) f(result);
    };
}

LobbyQuery NetConnection::LobbyListQuery() {
    LobbyQuery query;
    query.count = 5;
    // A lobby with no free slot left is not listed, so a match whose second player has already
    // come is not offered.
    query.filters = {{LobbyField::AvailableSlots, LobbyCompare::Greater, "0"}};
    query.order = {{LobbyField::Created, true}};
    return query;
}

void NetConnection::BuildOptions() {
    // The four maps differ only in the side and the continue flag. RenewLobbyOfLostAllocation
    // picks among them again from those two entries of the old lobby, so both must stay readable
    // there.
    queryOptions_ = LobbyListQuery();
    auto options = [](const char* player, const char* isContinue) {
        std::map<std::string, LobbyDataEntry> data;
        data[KEY_PLAYER] = {player, LobbyVisibility::Public, LobbyIndex::S1};
        data[KEY_VERSION] = {ProgramVersion(), LobbyVisibility::Public, LobbyIndex::S2};
        data[KEY_IS_CONTINUE] = {isContinue, LobbyVisibility::Public, LobbyIndex::S3};
        // Visible to members only, so the code does not show in the public list. The host writes
        // the real code later through UpdateLobbyForSendCode.
        data[KEY_RELAY_CODE] = {"", LobbyVisibility::Member, LobbyIndex::None};
        return data;
    };
    createOptionsRKKA_ = options(PLAYER_RKKA, "0");
    createOptionsGermany_ = options(PLAYER_GERMANY, "0");
    loadOptionsRKKA_ = options(PLAYER_RKKA, "1");
    loadOptionsGermany_ = options(PLAYER_GERMANY, "1");
}

// Called first by the entry points that use frames_ and services_ without testing them. It prints
// the error itself, so they just return, and their done callback is then not called.
bool NetConnection::HasServices() {
    if (frames_ && services_) return true;
    PrintError("Сервисы лобби не настроены.");
    return false;
}

void NetConnection::SetDelegate(PrintErrorHandler printError, LobbyListHandler onFetch,
                                ClientJoinHandler onClientJoin) {
    // The list and join handlers may be empty, since QueryLobbies and QueryIsJoin test them before
    // calling.
    delPrintError = std::move(printError);
    delOnFetchLobbyList = std::move(onFetch);
    delOnClientJoin = std::move(onClientJoin);
}

void NetConnection::StopTimers() {
    if (!frames_) return;
    // The ids are taken by address so that each is cancelled and also zeroed. The sign-in retry is
    // not among them and goes on.
    for (FrameLoop::TimerId* id : {&corLobbyList_, &corHeartbeat_, &corLobbyWait_, &clientCheck_}) {
        frames_->Cancel(*id);
        *id = 0;
    }
}

// Uses frames_ untested, so callers must have checked for the lobby route first. The polling of
// the lobby list is left running.
void NetConnection::StopHostingTimers() {
    frames_->Cancel(corHeartbeat_);
    frames_->Cancel(corLobbyWait_);
    corHeartbeat_ = corLobbyWait_ = 0;
}

void NetConnection::Open(std::function<void()> done) {
    // Without services there is no lobby route: the direct start is all there is.
    if (!frames_ || !services_) return;
    // Prepare runs this at once if the services are already prepared, otherwise after the first
    // sign-in has been answered, even when that sign-in failed.
    Prepare([this, done = std::move(done)] {
        Reset();
        RefreshLobbyList();
        if (done) done();
    });
}

// Many callers share one sign-in: the first starts it, those that come before its answer only
// queue in afterPrepare_, and later ones run at once.
void NetConnection::Prepare(std::function<void()> done) {
    if (isPrepared_) {
        done();
        return;
    }
    afterPrepare_.push_back(std::move(done));
    if (preparing_) return;
    preparing_ = true;
    services_->Initialize(Guarded([this](const ServiceResult<ServiceDone>& init) {
        // A failed initialization is only reported; the sign-in is still tried, and its answer is
        // what releases the waiting callers.
        if (!init.Ok()) PrintError(init.Error().text);
        services_->SignInAnonymously(Guarded([this](const ServiceResult<std::string>& signIn) {
            if (!signIn.Ok()) {
                PrintError(signIn.Error().text);
                SignInAgain();
            }
            // Set after a failed sign-in too, so that the waiting callers are not held up;
            // SignInAgain keeps trying in the background.
            isPrepared_ = true;
            preparing_ = false;
            // The queue is moved out before it is run, so a callback that calls Prepare cannot
            // change the vector being walked. Such a call finds isPrepared_ set and runs directly.
            auto waiting = std::move(afterPrepare_);
            afterPrepare_.clear();
            for (auto& next : waiting) next();
        }));
    }));
}

// Several polls may fail for the same lost token, so a call does nothing while a retry is pending
// or in flight. From 1 s the waits grow to 2, 4, 8, 16 and then stay at 30 s; a success sets them
// back to 1.
void NetConnection::SignInAgain() {
    if (!frames_ || !services_ || signInRetry_ != 0 || signingIn_) return;
    const int wait = signInWaitS_;
    // Doubled before the attempt, so the message after a failure names the wait that comes next:
    // an attempt made after 4 s announces 8 s.
    signInWaitS_ = std::min(signInWaitS_ * 2, 30);
    signInRetry_ = frames_->After(this, wait * 1000.0, [this] {
        signInRetry_ = 0;
        signingIn_ = true;
        services_->SignInAnonymously(Guarded([this](const ServiceResult<std::string>& r) {
            // Must be cleared before the retry below, because SignInAgain returns at once while it
            // is set.
            signingIn_ = false;
            if (r.Ok()) {
                signInWaitS_ = 1;
                log_.Write(kDomain, "Вход в сервисы выполнен");
                return;
            }
            PrintError("Не удалось войти в сервисы: " + r.Error().text +
                       " Повторная попытка через " + std::to_string(signInWaitS_) + " с.");
            SignInAgain();
        }));
    });
}

// True means that the error was a refused token and a new sign-in is pending or under way. The
// failed call is not repeated here: the polls ask again on their next tick, and other callers must
// arrange it themselves.
bool NetConnection::NeedsSignIn(const ServiceError& error) {
    if (!frames_ || !services_) return false;
    if (error.code != ServiceError::UNAUTHORIZED) return false;
    SignInAgain();
    return true;
}

void NetConnection::RefreshLobbyList() {
    // Cancelling the old timer first keeps a repeated call from leaving two polls running.
    frames_->Cancel(corLobbyList_);
    corLobbyList_ = frames_->Every(
        this, delayRequestListLobbies * 1000.0, [this] { QueryLobbies(); }, true);
}

void NetConnection::QueryLobbies() {
    services_->QueryLobbies(queryOptions_,
                            Guarded([this](const ServiceResult<std::vector<LobbyRecord>>& r) {
                                if (!r.Ok()) {
                                    // Polling on without a token would only fail again.
                                    NeedsSignIn(r.Error());
                                    PrintError(r.Error().text);
                                } else if (delOnFetchLobbyList) {
                                    delOnFetchLobbyList(r.Value());
                                }
                            }));
}

void NetConnection::CreateLobby(bool isRKKA, std::function<void(const std::string&)> done) {
    if (!HasServices()) return;
    // The number and the space make exactly four characters, which LobbyPrepare drops to get the
    // host's name back. Change the two together.
    const std::string name = std::to_string(randomInt_(100, 999)) + " " + game_.MyName;
    Create(name, isRKKA ? createOptionsRKKA_ : createOptionsGermany_, std::move(done));
}

void NetConnection::CreateContinueLobby(std::chrono::system_clock::time_point dt, bool isRKKA) {
    if (!HasServices()) return;
    // The lobby's name is the saved match's date, and LobbyPrepare takes it back unchanged as the
    // date of the terms. Any other text in the name would point to another match.
    Create(DateText(dt), isRKKA ? loadOptionsRKKA_ : loadOptionsGermany_,
           [this](const std::string&) { log_.Write(kDomain, "Открыто лобби продолжения партии"); });
}

void NetConnection::Create(const std::string& name,
                           const std::map<std::string, LobbyDataEntry>& data,
                           std::function<void(const std::string&)> done) {
    services_->CreateLobby(
        {name, 2, data},
        Guarded([this, done = std::move(done)](const ServiceResult<LobbyRecord>& r) {
            if (r.Ok()) {
                // Held from here on: the join code is later written into this lobby, and
                // LobbyPrepare builds the match terms from it.
                workLobby_ = r.Value();
                HeartbeatLobby(workLobby_->id);
                JoinWait(workLobby_->id);
            } else {
                PrintError(r.Error().text);
            }
            if (workLobby_ && done) done(DateText(workLobby_->created + kCreatedOffset));
        }));
}

void NetConnection::HeartbeatLobby(const std::string& lobbyId) {
    // The timer keeps its own copy of the id and beats for that lobby until cancelled. Starting
    // the host ends only the join wait, so the heartbeat goes on after the second player has come.
    frames_->Cancel(corHeartbeat_);
    corHeartbeat_ = frames_->Every(
        this, delayHeartbeat * 1000.0,
        [this, lobbyId] {
            services_->SendHeartbeat(lobbyId, Guarded([this](const ServiceResult<ServiceDone>& r) {
                                         if (!r.Ok()) {
                                             NeedsSignIn(r.Error());
                                             PrintError(r.Error().text);
                                         }
                                     }));
        },
        true);
}

void NetConnection::JoinWait(const std::string& lobbyId) {
    frames_->Cancel(corLobbyWait_);
    corLobbyWait_ = frames_->Every(
        this, delayJoinWaitLobby * 1000.0, [this, lobbyId] { QueryIsJoin(lobbyId); }, true);
}

void NetConnection::QueryIsJoin(const std::string& lobbyId) {
    services_->GetLobby(lobbyId, Guarded([this](const ServiceResult<LobbyRecord>& r) {
                            // A failed query leaves the wait timer running, so the next tick
                            // simply asks again.
                            if (!r.Ok()) {
                                NeedsSignIn(r.Error());
                                PrintError(r.Error().text);
                                return;
                            }
                            if (r.Value().availableSlots > 0) return;
                            // Only the first full answer while waiting starts the host.
                            if (!frames_->IsPending(corLobbyWait_)) return;
                            if (delOnClientJoin) delOnClientJoin();
                            // Set before the start, because LobbyPrepare copies this side into the
                            // match terms.
                            game_.IsRKKA_PlayerOnHost = Entry(r.Value(), KEY_PLAYER) == PLAYER_RKKA;
                            ConfigureRelayAndStartAsHost();
                        }));
}

void NetConnection::ConfigureRelayAndStartAsHost() {
    frames_->Cancel(corLobbyWait_);
    corLobbyWait_ = 0;
    // Each start takes a new number, and RenewLobbyOfLostAllocation raises it as well. If start 3
    // is still waiting when the number becomes 4, its late answer no longer matches and is
    // dropped.
    const uint64_t run = ++hostStart_;
    AllocRelayAndGetJoinCode([this, run](const ServiceResult<Relay>& relay) {
        if (run != hostStart_) return;  // stopped meanwhile
        if (!relay.Ok()) {
            PrintError(HOST_RELAY_FAILED + relay.Error().text);
            return;
        }
        relayCode_ = relay.Value().joinCode;
        relayPlace_ = relay.Value().data;
        // The relay data and the proof setting are given to the layer before StartHost, which
        // starts with them.
        net_.SetRelay(relay.Value().data, true);
        net_.DemandResumeProof(false);  // a lobby's second player may be anyone
        if (!net_.StartHost()) {
            PrintError(HOST_RELAY_FAILED + kLayerNotStarted.text);
            return;
        }
        game_.HostLog("Хост запущен");
    });
}

// Makes the allocation first, then asks for its join code, as the second call needs the
// allocation's id. Once the services answer, done gets either a full Relay or an error. Service
// errors are printed here, and the caller prints them again with its own prefix.
void NetConnection::AllocRelayAndGetJoinCode(
    std::function<void(const ServiceResult<Relay>&)> done) {
    services_->CreateAllocation(
        2, Guarded([this, done](const ServiceResult<RelayAllocation>& a) {
            if (!a.Ok()) {
                PrintError(a.Error().text);
                done(a.Error());
                return;
            }
            // Copied, because the second answer comes after this callback has returned and its
            // parameter may be gone.
            const RelayAllocation allocation = a.Value();
            services_->GetJoinCode(
                allocation.allocationId,
                Guarded([this, done, allocation](const ServiceResult<std::string>& code) {
                    if (!code.Ok()) {
                        PrintError(code.Error().text);
                        done(code.Error());
                        return;
                    }
                    // Sent before done starts the host. A failed update is only reported and does
                    // not stop the start.
                    UpdateLobbyForSendCode(code.Value());
                    const RelayEndpoint* endpoint = DtlsEndpoint(allocation.endpoints);
                    if (!endpoint) {
                        done(kNoDtlsEndpoint);
                        return;
                    }
                    Relay relay;
                    relay.data.address = endpoint->host;
                    relay.data.port = endpoint->port;
                    relay.data.allocationIdBytes = allocation.allocationIdBytes;
                    relay.data.key = allocation.key;
                    relay.data.connectionData = allocation.connectionData;
                    relay.joinCode = code.Value();
                    done(relay);
                }));
        }));
}

void NetConnection::UpdateLobbyForSendCode(const std::string& joinCode) {
    if (!workLobby_) {
        PrintError(kNoLobbyHeld.text);
        return;
    }
    // The answer is matched against this id, so a late one cannot bring back a lobby that was
    // cancelled or replaced meanwhile.
    const std::string id = workLobby_->id;
    services_->UpdateLobbyData(
        id, {{KEY_RELAY_CODE, {joinCode, LobbyVisibility::Member, LobbyIndex::None}}},
        Guarded([this, id](const ServiceResult<LobbyRecord>& r) {
            if (!r.Ok()) {
                PrintError(r.Error().text);
            } else if (workLobby_ && workLobby_->id == id) {
                workLobby_ = r.Value();
            }
        }));
}

void NetConnection::RenewLobbyOfLostAllocation() {
    if (!workLobby_ || !HasLobbyRoute()) return;
    // A copy, since workLobby_ is emptied below while the name, side and continue flag are still
    // needed for the new lobby.
    const LobbyRecord old = *workLobby_;
    log_.Write(kDomain, "Релей не знает размещения хоста, партия не началась: лобби " + old.id +
                            " создаётся заново");
    PrintError(LOBBY_RENEWED_TEXT);
    workLobby_.reset();
    StopHostingTimers();
    // Makes a host start still in progress drop its answer. The number is read into run only after
    // this, so create checks against the new value.
    ++hostStart_;
    // Shut down, the relay session asks no more: this runs once for the lost allocation.
    net_.Shutdown();
    const bool isRKKA = Entry(old, KEY_PLAYER) == PLAYER_RKKA;
    const bool isContinue = Entry(old, KEY_IS_CONTINUE) == "1";
    const auto& data = isContinue ? (isRKKA ? loadOptionsRKKA_ : loadOptionsGermany_)
                                  : (isRKKA ? createOptionsRKKA_ : createOptionsGermany_);
    // A new lobby takes the host out of the old one, which the services then delete; deleting
    // it first also keeps it from being listed meanwhile.
    const uint64_t run = hostStart_;
    // Holds copies of name and data, as it may run from a timer long after this method has
    // returned. Keeping the name keeps the date of a continued match or the host's name.
    auto create = [this, run, name = old.name, data] {
        // Reset, or another lobby of the player's own, meanwhile.
        if (run == hostStart_ && !workLobby_) Create(name, data, nullptr);
    };
    services_->DeleteLobby(old.id, Guarded([this, create](const ServiceResult<ServiceDone>& r) {
                               // The services forgot the token (a restart without their store):
                               // the new lobby waits for the new sign-in.
                               if (!r.Ok() && NeedsSignIn(r.Error())) {
                                   frames_->After(this, kRenewAfterSignInMs, create);
                               } else {
                                   // Any other failure to delete the old lobby does not hold up
                                   // the new one.
                                   create();
                               }
                           }));
}

void NetConnection::JoinLobby(const std::string& lobbyId) {
    if (!HasServices()) return;
    services_->JoinLobby(lobbyId, Guarded([this](const ServiceResult<LobbyRecord>& r) {
                             if (!r.Ok()) {
                                 PrintError(r.Error().text + " " + std::to_string(r.Error().code));
                                 return;
                             }
                             workLobby_ = r.Value();
                             // The client starts only when its own joining has filled the lobby.
                             if (workLobby_->availableSlots > 0) return;
                             game_.IsRKKA_PlayerOnHost =
                                 Entry(*workLobby_, KEY_PLAYER) == PLAYER_RKKA;
                             ConfigureRelayAndStartAsConnectingPlayer();
                         }));
}

// The client's counterpart of the host start, with its own run number so that an answer to a
// stopped start is ignored.
void NetConnection::ConfigureRelayAndStartAsConnectingPlayer() {
    const uint64_t run = ++clientStart_;
    JoinRelayServerFromJoinCode([this, run](const ServiceResult<Relay>& relay) {
        if (run != clientStart_) return;  // stopped meanwhile
        if (!relay.Ok()) {
            PrintError(CLIENT_RELAY_FAILED + relay.Error().text);
            return;
        }
        relayCode_ = relay.Value().joinCode;
        relayPlace_ = relay.Value().data;
        net_.SetRelay(relay.Value().data, false);
        // The host starts its match, and may send its file and its first orders, as soon as it
        // hears of the connection, before this device's per-frame check starts its match.
        game_.Exchange.HoldIncoming();
        if (!net_.StartClient()) {
            // HoldIncoming was called just above, so a start that fails must release the hold
            // again.
            ReleaseHeld(false);
            PrintError(CLIENT_RELAY_FAILED + kLayerNotStarted.text);
            return;
        }
        game_.HostLog("Клиент запущен");
        frames_->Cancel(clientCheck_);
        clientCheck_ = frames_->OnFrame(this, [this](float) {
            if (!net_.IsConnectedClient()) return;
            // The check removes itself before the match is prepared, so the preparation runs once
            // and not on every connected frame.
            frames_->Cancel(clientCheck_);
            clientCheck_ = 0;
            log_.Write(kDomain, "Клиент: корутина подключения к релею второго игрока");
            StartMultiplayerPrepare(false);
        });
    });
}

void NetConnection::JoinRelayServerFromJoinCode(
    std::function<void(const ServiceResult<Relay>&)> done) {
    PollRelayCode(std::move(done));
}

// Waits a second before each query, the first included, and sets itself up again while the host
// has not yet published its code. It ends when a code is found, a request fails or the lobby is no
// longer held; there is no limit on the number of tries.
void NetConnection::PollRelayCode(std::function<void(const ServiceResult<Relay>&)> done) {
    auto fail = [this, done](const ServiceError& error) {
        PrintError(error.text);
        done(error);
    };
    frames_->After(&pollOwner_, kRelayCodePollMs, [this, done, fail] {
        // Tested on every tick, since CancelWait may have dropped the lobby during the wait.
        if (!workLobby_) {
            fail(kNoLobbyHeld);
            return;
        }
        services_->GetLobby(
            workLobby_->id, Guarded([this, done, fail](const ServiceResult<LobbyRecord>& r) {
                if (!r.Ok()) {
                    fail(r.Error());
                    return;
                }
                const std::string code = Entry(r.Value(), KEY_RELAY_CODE);
                if (code.empty()) {
                    PollRelayCode(done);
                    return;
                }
                services_->JoinAllocation(
                    code, Guarded([done, fail, code](const ServiceResult<JoinedAllocation>& j) {
                        if (!j.Ok()) {
                            fail(j.Error());
                            return;
                        }
                        const RelayEndpoint* endpoint = DtlsEndpoint(j.Value().endpoints);
                        if (!endpoint) {
                            done(kNoDtlsEndpoint);
                            return;
                        }
                        Relay relay;
                        relay.data.address = endpoint->host;
                        relay.data.port = endpoint->port;
                        relay.data.allocationIdBytes = j.Value().allocationIdBytes;
                        relay.data.key = j.Value().key;
                        relay.data.connectionData = j.Value().connectionData;
                        // Only the client fills this in. TryRejoinSaved later tells a host's
                        // stored place from a client's by whether it is empty.
                        relay.data.hostConnectionData = j.Value().hostConnectionData;
                        relay.joinCode = code;
                        done(relay);
                    }));
            }));
    });
}

void NetConnection::CancelWait(std::function<void()> done) {
    if (!HasServices()) return;
    StopHostingTimers();
    // Shared by both paths below, so the lobby is let go and done is called even when the deletion
    // fails.
    auto finish = [this, done = std::move(done)] {
        workLobby_.reset();
        // This delay is already in milliseconds, unlike the others here, which are multiplied by
        // 1000.
        frames_->After(this, delayCancelWait, [done] {
            if (done) done();
        });
    };
    if (!workLobby_) {
        finish();
        return;
    }
    services_->DeleteLobby(workLobby_->id,
                           Guarded([this, finish](const ServiceResult<ServiceDone>& r) {
                               if (!r.Ok()) PrintError(r.Error().text);
                               finish();
                           }));
}

void NetConnection::LobbyPrepare(bool isHost) {
    // A lobby must be held when this is called; the record is used without a test.
    const LobbyRecord& lobby = *workLobby_;
    MatchTerms terms;
    terms.isRKKA_PlayerOnHost = game_.IsRKKA_PlayerOnHost;
    terms.isContinue = Entry(lobby, KEY_IS_CONTINUE) == "1";
    if (terms.isContinue) {
        terms.date = lobby.name;
    } else {
        // Host and client each work the date out from the lobby's own creation time and not from
        // their clocks, so both name the same match.
        terms.date = DateText(lobby.created + kCreatedOffset);
        terms.hostName = DropCharacters(lobby.name, 4);
    }
    // The terms name the match's file, beside which its resume key is kept.
    (isHost ? hostTerms_ : usedTerms_) = terms;
    Prepare(isHost, terms);
}

}  // namespace talver
