#pragma once
// The sequence numbers of the segments one packet carried. Nearly every packet carries one
// or two, so the first few are kept inline and only a packet of many small segments takes
// heap storage: recording a sent packet then allocates nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace talver::net {

class SegmentNumbers {
  public:
    SegmentNumbers() = default;
    SegmentNumbers(std::initializer_list<uint64_t> numbers) {
        for (uint64_t seq : numbers) push_back(seq);
    }
    SegmentNumbers(const SegmentNumbers&) = default;
    SegmentNumbers& operator=(const SegmentNumbers&) = default;
    SegmentNumbers(SegmentNumbers&& other) noexcept { *this = std::move(other); }
    SegmentNumbers& operator=(SegmentNumbers&& other) noexcept {
        std::copy(other.inline_, other.inline_ + kInline, inline_);
        inline_size_ = std::exchange(other.inline_size_, 0);
        more_ = std::move(other.more_);
        other.more_.clear();
        return *this;
    }

    // Appends `seq`.
    void push_back(uint64_t seq) {
        if (more_.empty() && inline_size_ < kInline) {
            inline_[inline_size_++] = seq;
            return;
        }
        if (more_.empty()) more_.assign(inline_, inline_ + inline_size_);
        more_.push_back(seq);
    }

    const uint64_t* begin() const { return more_.empty() ? inline_ : more_.data(); }
    const uint64_t* end() const { return begin() + size(); }
    size_t size() const { return more_.empty() ? inline_size_ : more_.size(); }
    bool empty() const { return size() == 0; }

  private:
    static constexpr size_t kInline = 4;  // numbers kept without heap storage

    uint64_t inline_[kInline] = {};  // the numbers while there are at most kInline
    size_t inline_size_ = 0;         // numbers in inline_
    std::vector<uint64_t> more_;     // all the numbers once there are more than kInline
};

}  // namespace talver::net
