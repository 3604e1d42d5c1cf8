/*
 * Computes a CRC-32C over a byte span in one of two ways that agree: by table lookup or by the
 * processor's own instruction. Both workers take a running remainder and hand it back raw; the two
 * public functions supply the all-ones start and flip the result at the end. Crc32c asks the
 * processor once, at its first call, and keeps the chosen worker.
 */
#include "net/codec/Crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#elif defined(__aarch64__)
#include <arm_acle.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace talver::net {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // 0x1EDC6F41 bit-reversed

// kTables[0] is the remainder of every byte value (the classic table); kTables[k] that of a
// byte followed by k zero bytes, so that eight bytes are taken in one step ("slicing by 8").
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        // Divides out one bit, lowest first. Byte 0x80 reaches 1 after seven shifts, and the
        // eighth step leaves 0x82F63B78.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1;
        t[0][byte] = crc;
    }
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (size_t k = 1; k < t.size(); ++k) {
            // Runs the remainder of row k - 1 through one more zero byte, so row 0 must be
            // complete before this loop starts.
            t[k][byte] = (t[k - 1][byte] >> 8) ^ t[0][t[k - 1][byte] & 0xFFu];
        }
    }
    return t;
}

constexpr Tables kTables = MakeTables();

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;  // little-endian, as on every processor this runs on
}

uint32_t ByTable(uint32_t crc, const uint8_t* p, size_t n) {
    for (; n >= 8; n -= 8, p += 8) {
        // The remainder overlaps only the first four bytes. The first byte has seven more behind
        // it, hence table 7; the last has none, hence table 0.
        const uint64_t v = Load64(p) ^ crc;
        crc = kTables[7][v & 0xFF] ^ kTables[6][(v >> 8) & 0xFF] ^ kTables[5][(v >> 16) & 0xFF] ^
              kTables[4][(v >> 24) & 0xFF] ^ kTables[3][(v >> 32) & 0xFF] ^
              kTables[2][(v >> 40) & 0xFF] ^ kTables[1][(v >> 48) & 0xFF] ^ kTables[0][v >> 56];
    }
    for (; n > 0; --n, ++p) crc = kTables[0][(crc ^ *p) & 0xFFu] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)

// Only this function is compiled for SSE 4.2, so it may run only after HasInstruction has returned
// true.
__attribute__((target("sse4.2"))) uint32_t ByInstruction(uint32_t crc, const uint8_t* p, size_t n) {
    uint64_t c = crc;
    for (; n >= 8; n -= 8, p += 8) c = _mm_crc32_u64(c, Load64(p));
    crc = static_cast<uint32_t>(c);
    // At most seven bytes remain here: 15 bytes take one step of eight, one of four and three of
    // one.
    if (n >= 4) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        crc = _mm_crc32_u32(crc, v);
        n -= 4, p += 4;
    }
    for (; n > 0; --n, ++p) crc = _mm_crc32_u8(crc, *p);
    return crc;
}

bool HasInstruction() {
    return __builtin_cpu_supports("sse4.2");
}

#elif defined(__aarch64__)

__attribute__((target("+crc"))) uint32_t ByInstruction(uint32_t crc, const uint8_t* p, size_t n) {
    for (; n >= 8; n -= 8, p += 8) crc = __crc32cd(crc, Load64(p));
    for (; n > 0; --n, ++p) crc = __crc32cb(crc, *p);
    return crc;
}

bool HasInstruction() {
    return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
}

#else

uint32_t ByInstruction(uint32_t crc, const uint8_t* p, size_t n) {
    return ByTable(crc, p, n);
}

bool HasInstruction() {
    return false;
}

#endif

using Update = uint32_t (*)(uint32_t, const uint8_t*, size_t);

}  // namespace

uint32_t Crc32c(std::span<const uint8_t> bytes) {
    static const Update update = HasInstruction() ? &ByInstruction : &ByTable;
    // An empty span leaves the all-ones start untouched, so its result is 0.
    return update(0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu;
}

uint32_t Crc32cByTable(std::span<const uint8_t> bytes) {
    return ByTable(0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu;
}

}  // namespace talver::net
