// The software BCH codes of the i.MX51 NAND controller over GF(2^13)
// (x^13 + x^4 + x^3 + x + 1), as the boot ROM checks them: the message is
// the data as little-endian 16-bit words, each from bit 15 down to bit 0
// and every bit inverted; the remainder bits are stored inverted after a
// run of fixed padding bits, in 16-bit words from the most significant
// down, each word low byte first.
//
//  - 14-byte code (t = 8, degree 104) over 524 bytes: padding bits 0..15 =
//    0 (not stored) and 16..23 = 1;
//  - 8-byte code (t = 4, degree 52) over 520 bytes: padding bits 0..11 = 1.
#pragma once

#include <cstdint>

namespace imx51bch {

void Code14(const std::uint8_t data[524], std::uint8_t code[14]);
void Code8(const std::uint8_t data[520], std::uint8_t code[8]);

}  // namespace imx51bch
