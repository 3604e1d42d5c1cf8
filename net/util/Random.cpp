#include "net/util/Random.h"

namespace talver {

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
// Stream selector 54 (odd increment 2 * 54 + 1), the one of the generator's reference demo, so the
// published reference outputs apply to this generator.
constexpr uint64_t kIncrement = (54ULL << 1) | 1U;
}  // namespace

Random::Random(uint32_t seed) {
    Step();
    state_ += seed;
    Step();
}

uint32_t Random::SeedFromTicks(int64_t ticks) {
    return static_cast<uint32_t>(ticks & 0xFFFF);
}

uint32_t Random::Step() {
    const uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rot = static_cast<uint32_t>(old >> 59U);
    return (xorshifted >> rot) | (xorshifted << ((32U - rot) & 31U));
}

uint32_t Random::Bounded(uint32_t bound) {
    // Values below 2^32 mod bound would make the low results more likely: draw again.
    const uint32_t threshold = (0U - bound) % bound;
    for (;;) {
        const uint32_t r = Step();
        if (r >= threshold) return r % bound;
    }
}

uint32_t Random::NextUInt32() {
    ++draws_;
    return Step();
}

int Random::Next(int maxExclusive) {
    if (maxExclusive <= 0) return 0;
    ++draws_;
    return static_cast<int>(Bounded(static_cast<uint32_t>(maxExclusive)));
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    ++draws_;
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + Bounded(span));
}

float Random::NextFloat() {
    ++draws_;
    return static_cast<float>(Step() >> 8U) * (1.0F / 16777216.0F);
}

}  // namespace talver
