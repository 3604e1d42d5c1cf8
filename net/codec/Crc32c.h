#pragma once
// CRC-32C (Castagnoli: reflected polynomial 0x82F63B78, initial value and final xor all ones),
// the check value of every reliable-channel datagram. It catches every burst of up to 32 bits
// and every odd number of flipped bits; it is no defence against a deliberate forger (DTLS's
// MAC is, on the relay path).

#include <cstdint>
#include <span>

namespace talver::net {

// Returns the CRC-32C of `bytes` ("123456789" gives 0xE3069283).
uint32_t Crc32c(std::span<const uint8_t> bytes);

}  // namespace talver::net
