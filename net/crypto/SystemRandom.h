#pragma once
// The program's source of unpredictable bytes (OpenSSL's CSPRNG), in the form the sans-I/O
// protocols take randomness. Tests pass seeded generators instead.

#include "net/channel/ChannelConfig.h"

namespace talver::net {

// Returns a RandomBytes that fills its argument from OpenSSL's RAND_bytes. It never throws;
// should OpenSSL ever fail, the process aborts rather than hand out predictable bytes.
RandomBytes SystemRandom();

}  // namespace talver::net
