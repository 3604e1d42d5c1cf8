#pragma once
// The random generator of one device (and of the seeded fault model beside it): dice, shuffled
// piece lists and the next turn's weather are drawn from it on the device that issues the order,
// and the outcome travels in the message.
//
// PCG32 (XSH RR, 64-bit state) with a fixed stream, so a seed gives the same sequence with
// every compiler and on every platform; bounded draws are unbiased (rejection sampling). Not
// thread-safe: each device owns one and passes it by reference.

#include <cstdint>

namespace talver {

class Random {
  public:
    // The generator seeded with `seed`; equal seeds give equal sequences.
    explicit Random(uint32_t seed);

    // The default seeding rule: the low 16 bits of the clock's tick count.
    static uint32_t SeedFromTicks(int64_t ticks);

    // A uniform 32-bit value.
    uint32_t NextUInt32();
    // A uniform integer in [0, maxExclusive); 0 without drawing when maxExclusive <= 0.
    int Next(int maxExclusive);
    // A uniform integer in [minInclusive, maxExclusive); minInclusive without drawing when the
    // range is empty (maxExclusive <= minInclusive).
    int Range(int minInclusive, int maxExclusive);
    // A uniform float in [0, 1), a multiple of 2^-24.
    float NextFloat();

    // How many values the calls above have returned from a draw (a call that returned without
    // drawing does not count; a bounded draw counts once however many raw values it rejected).
    uint64_t Draws() const { return draws_; }

  private:
    uint32_t Step();                   // one raw output of the generator
    uint32_t Bounded(uint32_t bound);  // uniform in [0, bound), bound > 0

    uint64_t state_ = 0;  // the generator's state
    uint64_t draws_ = 0;  // values returned from a draw
};

}  // namespace talver
