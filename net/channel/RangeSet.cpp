/*
 * Stores each range as low end to high end and merges on insertion, so two ranges never touch.
 * TrimTo bounds the map by dropping low ranges and raising floor_, below which Insert refuses and
 * Contains answers true.
 */
#include "net/channel/RangeSet.h"

#include <algorithm>
#include <iterator>

namespace talver::net {

bool RangeSet::Insert(uint64_t v) {
    if (v < floor_) return false;
    if (!ranges_.empty() && ranges_.rbegin()->second + 1 == v) {  // the usual case: the next one
        ranges_.rbegin()->second = v;
        return true;
    }
    auto next = ranges_.upper_bound(v);  // first range starting above v
    auto prev = next == ranges_.begin() ? ranges_.end() : std::prev(next);
    if (prev != ranges_.end() && prev->second >= v) return false;
    const bool joins_prev = prev != ranges_.end() && prev->second + 1 == v;
    const bool joins_next = next != ranges_.end() && next->first == v + 1;
    if (joins_prev && joins_next) {
        // Inserting 4 between 1-3 and 5-8 leaves the single range 1-8.
        prev->second = next->second;
        ranges_.erase(next);
    } else if (joins_prev) {
        prev->second = v;
    } else if (joins_next) {
        // The low end is the map key and cannot change in place, so the range is entered again
        // under `v`.
        const uint64_t high = next->second;
        ranges_.erase(next);
        ranges_.emplace(v, high);
    } else {
        ranges_.emplace(v, v);
    }
    return true;
}

bool RangeSet::Contains(uint64_t v) const {
    if (v < floor_) return true;
    if (ranges_.empty() || v > ranges_.rbegin()->second) return false;  // above every range
    auto next = ranges_.upper_bound(v);
    if (next == ranges_.begin()) return false;
    return std::prev(next)->second >= v;
}

std::vector<NumberRange> RangeSet::Highest(size_t max) const {
    std::vector<NumberRange> out(std::min(max, ranges_.size()));
    Highest(out);
    return out;
}

size_t RangeSet::Highest(std::span<NumberRange> out) const {
    size_t count = 0;
    VisitHighest([&](const NumberRange& range) {
        if (count == out.size()) return false;
        out[count++] = range;
        return true;
    });
    return count;
}

void RangeSet::TrimTo(size_t max_ranges) {
    while (ranges_.size() > max_ranges) {
        // Trimming 2-3, 7-9 and 12 to two ranges sets the floor to 4. Number 1, never inserted,
        // then counts as a member too.
        floor_ = ranges_.begin()->second + 1;
        ranges_.erase(ranges_.begin());
    }
}

}  // namespace talver::net
