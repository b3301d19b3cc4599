// The 528-byte sector of the MediaTek IM-file targets: 512 data bytes, 16
// spare bytes, a binary BCH code (t = 4 over GF(2^13), x^13 + x^4 + x^3 +
// x + 1, 52 parity bits) over the data and the first 8 spare bytes.
//
// Bit order: bytes 0..526 read as one stream, each byte from bit 0 up; the
// first bit is the highest power of the codeword.  The parity r51..r0
// follows byte 519 directly: r51 in byte 520 bit 0, r0 in byte 526 bit 3;
// the upper half of byte 526 and byte 527 keep their values.
#pragma once

#include <cstdint>

namespace mtk {

constexpr std::uint32_t kSectorBytes = 528;

// Computes the parity of one sector in place.
void make_ecc_512_4bit_v31(std::uint8_t* sector);

// Flat page (main area, then spare) into whole 528-byte sectors; bytes
// after the last whole sector are not written.
void ConvertFormat(std::uint8_t* sectors, const std::uint8_t* flat, std::uint32_t main_bytes, std::uint32_t page_bytes);

}  // namespace mtk
