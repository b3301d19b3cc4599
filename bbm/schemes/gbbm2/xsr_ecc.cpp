#include "bbm/schemes/gbbm2/xsr_ecc.h"

#include "bbm/codes/hamming.h"

const unsigned char BW_X08 = 8;

namespace {

using codes::ParityBit;

using namespace codes::layout;

// Bit i of each table is bit i of the 24-bit value E0 + 256 E1 + 65536 E2
// before complementing.  L(j, s): line parity of address bit j over the
// bytes whose bit j is s; C(k, s): column parity of bit-number bit k.

// Byte addresses a0..a8; the a0 and a1 pairs keep the selector-1 bit low.
const ParityBit kGenM8[24] = {
    L(0, 1), L(0, 0), L(1, 1), L(1, 0), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1),
    L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};
// 16-bit words: a1..a8 are the word address, a0 selects the byte lane.
const ParityBit kGenM16[24] = {
    L(1, 1), L(1, 0), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1), L(6, 0), L(6, 1),
    L(7, 0), L(7, 1), L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1), L(0, 1), L(0, 0),
};
const ParityBit kAdi8[24] = {
    L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1), L(6, 0), L(6, 1), L(7, 0), L(7, 1),
    L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1), L(0, 0), L(0, 1), L(1, 0), L(1, 1),
};
const ParityBit kAdi16[24] = {
    L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1), L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(8, 0), L(8, 1),
    C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1), L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1),
};
// The usual line/column layout with the total parity in bits 28 and 30.
const ParityBit kPia[32] = {
    L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0),
    L(5, 1), L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1),
    C(2, 0), C(2, 1), Z,       Z,       Z,       Z,       T,       Z,       T,       Z,
};

std::uint32_t Code(const std::uint8_t* data, const ParityBit* layout, int bits)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 512);
    return ~codes::PackParities(p, layout, bits);
}

void Store3(std::uint32_t v, std::uint8_t ecc[3])
{
    ecc[0] = static_cast<std::uint8_t>(v);
    ecc[1] = static_cast<std::uint8_t>(v >> 8);
    ecc[2] = static_cast<std::uint8_t>(v >> 16);
}

}  // namespace

void XsrEccGenM(const std::uint8_t* data, std::uint8_t ecc[3], bool bus8)
{
    Store3(Code(data, bus8 ? kGenM8 : kGenM16, 24), ecc);
}

void ECC_GenM(unsigned char* ecc, unsigned int* data, unsigned char bus_width)
{
    XsrEccGenM(reinterpret_cast<const std::uint8_t*>(data), ecc, bus_width == BW_X08);
}

void AdiXsrEcc(const std::uint8_t* data, std::uint8_t ecc[3], bool bus8)
{
    Store3(Code(data, bus8 ? kAdi8 : kAdi16, 24), ecc);
}

void PiaEcc4(const std::uint8_t* data, std::uint8_t ecc[4])
{
    const std::uint32_t v = Code(data, kPia, 32);
    Store3(v, ecc);
    ecc[3] = static_cast<std::uint8_t>((v >> 24) & 0xF0);
}
