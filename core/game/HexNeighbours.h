#pragma once
// The in-range neighbours of one hex, in direction order E, SE, SW, W, NW, NE; at most six,
// held in place (no allocation), so route searches can list them freely.

#include <array>
#include <cstddef>

namespace talver {

class HexNeighbours {
  public:
    using const_iterator = const int*;

    // Appends a neighbour; ignored once six are held.
    constexpr void Add(int hex) {
        if (count_ < hexes_.size()) hexes_[count_++] = hex;
    }

    constexpr std::size_t size() const { return count_; }
    constexpr bool empty() const { return count_ == 0; }
    constexpr int operator[](std::size_t i) const { return hexes_[i]; }
    constexpr const_iterator begin() const { return hexes_.data(); }
    constexpr const_iterator end() const { return hexes_.data() + count_; }

  private:
    std::array<int, 6> hexes_{};  // the neighbours, the first count_ used
    std::size_t count_ = 0;       // how many are held
};

}  // namespace talver
