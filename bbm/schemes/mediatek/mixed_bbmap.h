// The check bytes of a mixed-style bad-block map sector: a Reed-Solomon
// code over GF(2^10) (x^10 + x^3 + 1), generator (x + a)(x + a^2)...(x + a^8),
// message = the 512 data bytes as 10-bit symbols (byte 0 the highest term),
// the eight check symbols packed into 10 bytes as one little-endian bit
// string (bit 10k + b = bit b of the coefficient of x^k).
#pragma once

#include <cstdint>

namespace mixedmap {

constexpr int kParityBytes = 10;

void SectorParity(const std::uint8_t* data512, std::uint8_t out[kParityBytes]);

}  // namespace mixedmap
