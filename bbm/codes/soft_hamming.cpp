/*
 * Turns one parity pass over a block into each controller's code by packing it through a layout
 * table. The tables set the bit order, and each function applies its own inversion after packing.
 * No state is kept between calls, and parity_code stands apart, working on a single byte.
 */
#include "bbm/codes/soft_hamming.h"

#include "bbm/codes/hamming.h"

namespace softecc {

namespace {

using codes::ParityBit;

using namespace codes::layout;

// Bit i of the value = entry i (before the inversion).
const ParityBit kImx512[24] = {L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1),
                               L(5, 0), L(5, 1), L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(8, 0), L(8, 1),
                               C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1), L(0, 0), L(0, 1)};
const ParityBit kImx3[10] = {L(1, 0), L(1, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1), L(0, 0), L(0, 1)};
// Bits 0..11 hold the selector 0 parities and bits 12..23 their selector 1 partners in the same
// order, so partners lie 12 bits apart.
const ParityBit kXilinx[24] = {C(0, 0), C(1, 0), C(2, 0), L(0, 0), L(1, 0), L(2, 0), L(3, 0), L(4, 0),
                               L(5, 0), L(6, 0), L(7, 0), L(8, 0), C(0, 1), C(1, 1), C(2, 1), L(0, 1),
                               L(1, 1), L(2, 1), L(3, 1), L(4, 1), L(5, 1), L(6, 1), L(7, 1), L(8, 1)};

void Store3(std::uint32_t v, std::uint8_t* ecc)
{
    ecc[0] = std::uint8_t(v);
    ecc[1] = std::uint8_t(v >> 8);
    ecc[2] = std::uint8_t(v >> 16);
}

}  // namespace

void parity_code(char c, int* bits)
{
    int p = 0;
    for (int i = 0; i < 8; ++i) {
        bits[i] = (static_cast<unsigned char>(c) >> i) & 1;
        p ^= bits[i];
    }
    bits[8] = p;
}

std::uint32_t make_ecc_512byte(const std::uint8_t* block)
{
    const auto p = codes::ComputeLineColumnParity(block, 512);
    // The mask clears bits 24..31, which the complement sets. A sector of all 0xFF has even
    // parities throughout and gives 0xFFFFFF.
    return ~codes::PackParities(p, kImx512, 24) & 0xFFFFFFu;
}

std::uint32_t make_ecc_3byte(const std::uint8_t* bytes)
{
    const auto p = codes::ComputeLineColumnParity(bytes, 3);
    return ~codes::PackParities(p, kImx3, 10) & 0x3FFu;
}

void Compute512_Xil(const std::uint8_t* buf, std::uint8_t* ecc, int offset)
{
    const auto p = codes::ComputeLineColumnParity(buf + offset, 512);
    std::uint32_t v = codes::PackParities(p, kXilinx, 24);
    // With only bit 0 of byte 0 set, the total is odd and v stays 0x000FFF; a sector of all 0xFF
    // has an even total and turns from 0 to 0xFFFFFF.
    if (!p.total)
        v = ~v & 0xFFFFFFu;
    Store3(v, ecc);
}

void Compute512_MPC8313(const std::uint8_t* buf, std::uint8_t* ecc, int offset)
{
    const auto p = codes::ComputeLineColumnParity(buf + offset, 512);
    Store3(~codes::PackParities(p, codes::kLineColumn512, 24) & 0xFFFFFFu, ecc);
}

}  // namespace softecc
