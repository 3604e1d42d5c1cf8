#pragma once
// CRC-32C (Castagnoli: reflected polynomial 0x82F63B78, initial value and final xor all ones),
// the check value of every reliable-channel datagram. It catches every burst of up to 32 bits
// and every odd number of flipped bits; it is no defence against a deliberate forger (DTLS's
// MAC is, on the relay path). Computed with the processor's CRC-32C instruction where it has
// one (SSE 4.2 on x86-64, the CRC extension on 64-bit ARM), else eight bytes at a time from
// tables.

#include <cstdint>
#include <span>

namespace talver::net {

// Returns the CRC-32C of `bytes` ("123456789" gives 0xE3069283).
uint32_t Crc32c(std::span<const uint8_t> bytes);

// The same from the tables alone, whatever the processor: the reference the instruction's
// result is checked against.
uint32_t Crc32cByTable(std::span<const uint8_t> bytes);

}  // namespace talver::net
