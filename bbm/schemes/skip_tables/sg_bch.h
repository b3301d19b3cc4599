// The 18-bit-correcting BCH code that protects SG table pages and U-Boot
// table pages: GF(2^14) with x^14 + x^5 + x^3 + x + 1, shortened to 1024
// data bytes and 252 parity bits.  Data bits enter least significant bit
// of each byte first, the first bit the highest power; parity bit k (k = 0
// the coefficient of x^251) is bit k mod 8 of parity byte k / 8, and the
// top four bits of byte 31 are 0.
#pragma once

#include <cstdint>

namespace sgbch {

constexpr unsigned kDataBytes = 1024;
constexpr unsigned kParityBytes = 32;

void Encode1k(const std::uint8_t* data, std::uint8_t parity[kParityBytes]);

// Rewrites the first `chunks` 1024-byte chunks of `page` in place as
// chunk k at byte 1056k: 1024 data bytes followed by their 32 code bytes.
void InterleaveChunks(std::uint8_t* page, unsigned chunks);

}  // namespace sgbch
