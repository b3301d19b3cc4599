// Sector code of the i.MX NAND flash controller (NFC), computed in software
// for the bad-block table pages that the schemes synthesise.
//
// A 2048-byte page is kept by the controller as four 528-byte sectors: 512
// data bytes, 7 free spare bytes and a 9-byte check value at sector offset
// 519.  The check value is a Reed-Solomon code over GF(2^9) (x^9 + x^4 + 1)
// with 8 parity symbols, roots alpha^1 .. alpha^8.  The message is the
// 4158 bits of the inverted sector bytes 0..518 (and six zero bits), read
// least significant bit first in 9-bit symbols, the first symbol the
// highest power; the parity r7 .. r0 is packed the same way and inverted,
// so an erased sector is a codeword with all-0xFF check bytes.
#pragma once

#include <cstdint>

namespace imxnfc {

constexpr unsigned kSectorBytes = 528;
constexpr unsigned kSectorData = 512;
constexpr unsigned kEccOffset = 519;  // first check byte within a sector
constexpr unsigned kEccBytes = 9;

// Check value of the sector at `sector` (bytes 0..518 are read; the low
// six bits of byte 519 are taken as erased whatever they hold) into ecc.
void SectorEcc(const std::uint8_t* sector, std::uint8_t ecc[kEccBytes]);

}  // namespace imxnfc
