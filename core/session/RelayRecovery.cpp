/*
 * Brings two devices of a match back together over the relay by way of a lobby record. A repeating
 * timer runs Tick, which picks the next step from the flags and starts no chain of service calls
 * while busy_ is set; the replies that carry a chain on come back through Guarded. On the host a
 * lost allocation leads through Allocate to OnRebind and Publish, after which Heartbeat keeps the
 * record and Unpublish removes it. On the client Look fetches records and TryRecords joins the
 * first new code. A failed step leaves its flags standing, so a later Tick takes it up again after
 * the retry time.
 */
#include "core/session/RelayRecovery.h"

#include "core/platform/Log.h"
#include "core/session/ConnectionWatch.h"
#include "core/session/RelayData.h"
#include "core/session/ResumeLobby.h"

namespace talver {

namespace {

constexpr const char* kDomain = "session";

// Made here, not by a service, so that an answer without the endpoint takes the same path through
// Failed as a refused call.
const ServiceError kNoDtls{0, "the relay offers no dtls endpoint"};

}  // namespace

RelayRecovery::RelayRecovery(ISessionServices& services, FrameLoop& frames, Log& log,
                             net::RandomBytes random, NeedsSignIn needsSignIn)
    : services_(services),
      frames_(frames),
      log_(log),
      random_(std::move(random)),
      needsSignIn_(std::move(needsSignIn)) {}

RelayRecovery::~RelayRecovery() {
    frames_.CancelAll(this);
}

template <typename F>
auto RelayRecovery::Guarded(F f) {
    // Replies outlive neither the object (the owner's frame loop drops them with it) nor a run.
    return [this, alive = std::weak_ptr<bool>(alive_), run = run_,
            f = std::move(f)](const auto& result) {
        // `alive` is tested first because the other two tests read members. A reply of an earlier
        // run leaves before touching busy_, which may by then belong to a chain of the new run.
        if (!alive.lock() || run != run_ || !running_) return;
        // Cleared before `f` runs, so that `f` can start the next call and set it again; the other
        // way round, a continuing chain would look finished.
        busy_ = false;
        f(result);
    };
}

void RelayRecovery::Start(bool isHost, std::vector<uint8_t> key, std::string joinCode,
                          Silence silence) {
    // Ends a run still going, with its record and flags, before the new key and code replace the
    // old ones.
    Stop();
    running_ = true;
    isHost_ = isHost;
    key_ = std::move(key);
    code_ = std::move(joinCode);
    silence_ = std::move(silence);
    tick_ = frames_.Every(
        this, TICK_MS, [this] { Tick(); }, true);
}

void RelayRecovery::Stop() {
    if (!running_) return;
    Unpublish();
    // From here no reply of this run gets through Guarded, so busy_ has to be cleared by hand
    // below.
    ++run_;
    running_ = false;
    busy_ = false;
    allocationLost_ = false;
    published_ = false;
    unjoined_ = false;
    retryAtMs_ = 0;
    frames_.Cancel(tick_);
    tick_ = 0;
}

// Only sets the flag; the next free Tick acts on it. Repeated reports of the same loss change
// nothing until the flag is cleared by a successful move.
void RelayRecovery::AllocationLost() {
    if (!running_ || allocationLost_) return;
    allocationLost_ = true;
    log_.Write(kDomain, isHost_ ? "Релей потерял размещение партии: хост заказывает новое"
                                : "Релей потерял размещение партии: клиент ищет новое в лобби");
}

bool RelayRecovery::Failed(const ServiceError& error, const char* what) {
    log_.Write(kDomain, std::string("Восстановление связи через релей: ") + what + ": " +
                            error.text + " (" + std::to_string(error.code) + ")");
    if (needsSignIn_) needsSignIn_(error);
    // A failure at 10000 ms lets no chain begin before 11000 ms. busy_ needs no care here: Guarded
    // has cleared it, or Publish has not set it yet.
    retryAtMs_ = frames_.NowMs() + RETRY_MS;
    return true;
}

void RelayRecovery::Tick() {
    if (busy_ || frames_.NowMs() < retryAtMs_) return;
    const auto silence = silence_ ? silence_() : std::chrono::milliseconds{};
    if (!isHost_) {
        if (silence >= ConnectionWatch::LOST_AFTER || allocationLost_) Look();
        return;
    }
    // The client has been heard since the host moved: it found the record.
    const bool heardSince = silence.count() < frames_.NowMs() - rebindAtMs_;
    // The order matters: a code is not worth publishing once its allocation is lost. The second
    // branch repeats a Publish that failed and also replaces a record lost at a heartbeat, since
    // unjoined_ stays set until Unpublish.
    if (allocationLost_) {
        Allocate();
    } else if (unjoined_ && !published_) {
        Publish();
    } else if (recordId_ && heardSince) {
        Unpublish();
    } else if (recordId_ && frames_.NowMs() >= heartbeatAtMs_) {
        Heartbeat();
    }
}

// Takes two calls, the allocation and then its join code. allocationLost_ stays set until both
// have succeeded, so a failure in either starts again with a new allocation.
void RelayRecovery::Allocate() {
    busy_ = true;
    services_.CreateAllocation(
        2, Guarded([this](const ServiceResult<RelayAllocation>& a) {
            if (!a.Ok()) {
                Failed(a.Error(), "новое размещение");
                return;
            }
            const auto data = RelayDataOf(a.Value());
            if (!data) {
                Failed(kNoDtls, "новое размещение");
                return;
            }
            // Guarded cleared the flag for this reply; without setting it again a Tick could start
            // a second allocation while the code is on its way.
            busy_ = true;
            services_.GetJoinCode(a.Value().allocationId,
                                  Guarded([this, data](const ServiceResult<std::string>& code) {
                                      if (!code.Ok()) {
                                          Failed(code.Error(), "код нового размещения");
                                          return;
                                      }
                                      code_ = code.Value();
                                      unjoined_ = true;
                                      allocationLost_ = false;
                                      // A record still up holds the earlier code, so it counts as
                                      // unpublished until Publish has put in the new one.
                                      published_ = false;
                                      // Tick compares this with the silence: after a move at 20000
                                      // ms, a silence of 2000 ms at 26000 ms means the client was
                                      // heard at 24000, after the move, while one of 9000 ms
                                      // points to before it.
                                      rebindAtMs_ = frames_.NowMs();
                                      log_.Write(kDomain,
                                                 "Хост переходит на новое размещение релея");
                                      // Called before Publish, so the code is offered only after
                                      // the listener has been given the new place.
                                      if (OnRebind) OnRebind(*data);
                                      Publish();
                                  }));
        }));
}

void RelayRecovery::Publish() {
    ResumeLobby::Nonce nonce{};
    // Drawn anew at each try: the stream Seal encrypts with depends on the key and nonce alone, so
    // a repeated nonce would encrypt two codes with the same bytes.
    random_(nonce);
    const auto sealed = ResumeLobby::Seal(key_, code_, nonce);
    if (!sealed) {
        Failed({0, "the join code cannot be sealed"}, "запись партии в лобби");
        return;
    }
    // Public, because the client reads the entry from a query without joining the lobby.
    const std::map<std::string, LobbyDataEntry> data{
        {ResumeLobby::KEY_SEALED_CODE, {*sealed, LobbyVisibility::Public, LobbyIndex::None}}};
    busy_ = true;
    if (recordId_) {
        services_.UpdateLobbyData(*recordId_, data,
                                  Guarded([this](const ServiceResult<LobbyRecord>& r) {
                                      if (!r.Ok()) {
                                          recordId_.reset();  // made again at the next try
                                          Failed(r.Error(), "запись партии в лобби");
                                          return;
                                      }
                                      published_ = true;
                                  }));
        return;
    }
    // One place only, the host's own: the record is never listed as a lobby to join.
    services_.CreateLobby({ResumeLobby::Name(key_), 1, data},
                          Guarded([this](const ServiceResult<LobbyRecord>& r) {
                              if (!r.Ok()) {
                                  Failed(r.Error(), "запись партии в лобби");
                                  return;
                              }
                              recordId_ = r.Value().id;
                              published_ = true;
                              heartbeatAtMs_ = frames_.NowMs() + HEARTBEAT_MS;
                              log_.Write(kDomain, "Хост ждёт второго игрока в лобби");
                          }));
}

// Gives the record up without waiting: the state is cleared first and the reply touches no member,
// so it needs neither Guarded nor busy_. Clearing unjoined_ keeps Tick from publishing the same
// code again.
void RelayRecovery::Unpublish() {
    if (!recordId_) return;
    // Copied, since the reset below destroys the string.
    const std::string id = *recordId_;
    recordId_.reset();
    published_ = false;
    unjoined_ = false;
    // The record is of no use any more whatever the answer: left over, it expires.
    services_.DeleteLobby(id, [](const ServiceResult<ServiceDone>&) {});
}

void RelayRecovery::Heartbeat() {
    busy_ = true;
    // Counted from the sending, so the reply's delay does not stretch the interval.
    heartbeatAtMs_ = frames_.NowMs() + HEARTBEAT_MS;
    services_.SendHeartbeat(*recordId_, Guarded([this](const ServiceResult<ServiceDone>& r) {
        if (r.Ok()) return;
        // The services lost it (a restart without their store).
        recordId_.reset();
        published_ = false;
        Failed(r.Error(), "пульс записи партии");
    }));
}

void RelayRecovery::Look() {
    LobbyQuery query;
    query.count = MOST_RECORDS;
    query.filters = {{LobbyField::Name, LobbyCompare::Equal, ResumeLobby::Name(key_)}};
    query.order = {{LobbyField::Created, false}};
    busy_ = true;
    services_.QueryLobbies(query, Guarded([this](const ServiceResult<std::vector<LobbyRecord>>& r) {
                               if (!r.Ok()) {
                                   Failed(r.Error(), "поиск партии в лобби");
                                   return;
                               }
                               TryRecords(r.Value());
                           }));
}

void RelayRecovery::TryRecords(std::vector<LobbyRecord> records) {
    for (const LobbyRecord& record : records) {
        const auto entry = record.data.find(ResumeLobby::KEY_SEALED_CODE);
        if (entry == record.data.end()) continue;
        // A record of the same name that does not open under the key is a stranger's.
        const auto code = ResumeLobby::Open(key_, entry->second.value);
        // Skips the code already in use, so a client whose link is still down does not join the
        // same allocation again. A client started again holds an empty code, which no opened code
        // equals.
        if (!code || *code == code_) continue;
        busy_ = true;
        services_.JoinAllocation(
            *code, Guarded([this, code = *code](const ServiceResult<JoinedAllocation>& j) {
                if (!j.Ok()) {
                    Failed(j.Error(), "место в новом размещении");
                    return;
                }
                const auto data = RelayDataOf(j.Value());
                if (!data) {
                    Failed(kNoDtls, "место в новом размещении");
                    return;
                }
                // Stored only once the join has worked; after a failure the same code still counts
                // as new and is tried again.
                code_ = code;
                allocationLost_ = false;
                log_.Write(kDomain, "Клиент нашёл партию в лобби и переходит на её размещение");
                if (OnRebind) OnRebind(*data);
            }));
        return;
    }
    // Finding nothing to join is no failure, but the next look waits as long as after one.
    retryAtMs_ = frames_.NowMs() + RETRY_MS;
}

}  // namespace talver
