// Spare-area Hamming codes of three NAND controllers, computed in software
// for synthesised bad-block table pages.  All are packings of the line and
// column parities of bbm/codes/hamming.h:
//
//  - i.MX NFC: 24 bits over 512 bytes and 10 bits over 3 spare bytes, every
//    parity stored inverted, values stored low byte first;
//  - Xilinx controller: 24 bits over 512 bytes, all inverted when the total
//    parity of the sector is even;
//  - MPC8313: 24 bits over 512 bytes, always inverted.
#pragma once

#include <cstdint>

namespace softecc {

// i.MX code of 512 bytes in bits 0..23.
std::uint32_t make_ecc_512byte(const std::uint8_t* block);
// i.MX code of 3 bytes in bits 0..9.
std::uint32_t make_ecc_3byte(const std::uint8_t* bytes);
// Bits 0..7 of c into bits[0..7] and their parity into bits[8].
void parity_code(char c, int* bits);

// Xilinx and MPC8313 codes of buf[offset .. offset + 511] into ecc[0..2].
void Compute512_Xil(const std::uint8_t* buf, std::uint8_t* ecc, int offset);
void Compute512_MPC8313(const std::uint8_t* buf, std::uint8_t* ecc, int offset);

}  // namespace softecc
