#pragma once
// A set of unsigned integers kept as disjoint inclusive ranges: the packet numbers received
// (for acknowledgements and replay refusal) and the packet numbers an acknowledgement names.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace talver::net {

// An inclusive range [low, high].
struct NumberRange {
    uint64_t low = 0;   // smallest member
    uint64_t high = 0;  // largest member
};

class RangeSet {
  public:
    // Adds `v`. Returns false when `v` is already a member or lies below the floor.
    bool Insert(uint64_t v);
    // Returns whether `v` is a member; every value below the floor counts as one.
    bool Contains(uint64_t v) const;
    // Returns whether no value was ever inserted (or all were trimmed).
    bool Empty() const { return ranges_.empty(); }
    // Returns the largest member. Precondition: !Empty().
    uint64_t Largest() const { return ranges_.rbegin()->second; }
    // Returns up to `max` ranges, highest first.
    std::vector<NumberRange> Highest(size_t max) const;
    // Fills `out` with up to out.size() ranges, highest first; returns how many it wrote.
    size_t Highest(std::span<NumberRange> out) const;
    // Calls `visit(range)` for each range, highest first, until it returns false.
    template <typename Visit>
    void VisitHighest(Visit&& visit) const {
        for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
            if (!visit(NumberRange{it->first, it->second})) return;
        }
    }
    // Drops the lowest ranges until at most `max_ranges` remain; the floor rises above them.
    void TrimTo(size_t max_ranges);
    // Returns the value below which everything counts as a member.
    uint64_t Floor() const { return floor_; }
    // Returns the number of disjoint ranges.
    size_t RangeCount() const { return ranges_.size(); }

  private:
    std::map<uint64_t, uint64_t> ranges_;  // low -> high of each range, disjoint, not adjacent
    uint64_t floor_ = 0;                   // values below are treated as members
};

}  // namespace talver::net
