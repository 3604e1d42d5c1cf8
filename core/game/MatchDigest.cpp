/*
 * Follows this device's path of order counts and compares hashes where the other device's path
 * meets it. Settled() advances and checks a point that arrived early; Differs() checks a point
 * already passed and keeps one still ahead.
 */
#include "core/game/MatchDigest.h"

#include <iterator>

namespace talver {

MatchDigest::Point MatchDigest::Begin(int epoch, std::string hash) {
    epoch_ = epoch;
    now_ = {0, 0};
    passed_.clear();
    pending_.clear();
    differed_ = false;
    passed_[now_] = hash;
    return {epoch_, 0, 0, std::move(hash)};
}

MatchDigest::Point MatchDigest::Settled(bool byHost, std::string hash) {
    ++(byHost ? now_.first : now_.second);
    passed_[now_] = hash;
    differed_ = false;
    if (auto it = pending_.find(now_); it != pending_.end()) {
        differed_ = it->second != hash;
        pending_.erase(it);
    }
    // Points of the other device that this one has gone past without passing them are dropped.
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Both counts must be reached: on the way (1,0), (1,1), (2,1) a kept (2,0) survives (1,1),
        // as 2 > 1, and is dropped at (2,1).
        const bool behind = it->first.first <= now_.first && it->first.second <= now_.second;
        it = behind ? pending_.erase(it) : std::next(it);
    }
    return {epoch_, now_.first, now_.second, std::move(hash)};
}

bool MatchDigest::Differs(const Point& theirs) {
    if (theirs.epoch != epoch_) return false;
    const Key key{theirs.hostOrders, theirs.clientOrders};
    if (auto it = passed_.find(key); it != passed_.end()) return it->second != theirs.hash;
    const bool ahead = key.first >= now_.first && key.second >= now_.second;
    if (ahead) pending_[key] = theirs.hash;
    return false;
}

}  // namespace talver
