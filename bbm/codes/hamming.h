// Line/column parity core of the byte-oriented Hamming codes that NAND
// controllers and flash file systems keep in the spare area (one-bit
// correction, two-bit detection over a sector of 256 or 512 bytes).
//
// Every such code is built from the same parities of a block of bytes
// d[0..n-1]:
//  - line parity of address bit j, selector s: XOR of all bits of the bytes
//    whose index has bit j equal to s;
//  - column parity of bit-number bit k (k = 0..2), selector s: XOR, over all
//    bytes, of the bits at the positions b whose bit k equals s.
// The codes differ only in which of these they keep, how they pack them into
// bytes and whether they invert them; the packings are thin layers over
// LineColumnParity.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codes {

struct LineColumnParity {
    uint32_t line1 = 0;  // bit j: parity of the bytes whose index has bit j set
    uint8_t column = 0;  // XOR of all bytes of the block
    bool total = false;  // parity of all bits of the block

    // Line parity of byte-address bit j over the bytes whose bit j equals sel.
    unsigned Line(int j, int sel) const
    {
        unsigned odd = (line1 >> j) & 1u;
        return sel ? odd : odd ^ unsigned(total);
    }
    // Column parity of bit-number bit k (0..2) over the bit positions whose
    // bit k equals sel.
    unsigned Column(int k, int sel) const;
};

// One pass over n bytes.  Address bits up to 31 are kept, so any block that
// fits in memory can be used; codes use 9 bits (512 bytes) or fewer.
LineColumnParity ComputeLineColumnParity(const uint8_t* data, size_t n);

// Parity of the eight bits of a byte.
unsigned ByteParity(uint8_t v);

// One bit of a packed code: which parity it carries.  A layout is an array
// of these.  Each holds the place its parity has in the word of all
// parities that PackParities builds, so that packing is a shift per bit, or
// per four or eight bits where a layout follows the word's order, and a
// layout in the word's own order (some entries zero) is the word masked.
class ParityBit {
public:
    enum Kind : uint8_t { kLine, kColumn, kTotal, kZero, kOne };

    constexpr ParityBit() : place_(kPlaceZero) {}
    // index: address bit (kLine, 0..23) or bit-number bit (kColumn, 0..2);
    // sel: selector value 0 or 1.  A line parity of an address bit above 23
    // is taken as that of a block too small to have the bit set (sel 1: 0,
    // sel 0: the total); a column index above 2 names no bits (0).
    constexpr ParityBit(Kind kind, int index = 0, int sel = 0) : place_(Place(kind, index, sel)) {}

    // Bit of the parity word: pairs (selector 0, selector 1) in the order of
    // the usual 512-byte code, so that its low 24 bits are kLineColumn512:
    // L(j, s) at 2j + s for j = 0..8, C(k, s) at 18 + 2k + s, then L(j, s)
    // at 6 + 2j + s for j = 9..23; the total, a 0 and a 1 at 54, 55, 56.
    constexpr unsigned Placement() const { return place_; }

private:
    static constexpr uint8_t kPlaceTotal = 54, kPlaceZero = 55, kPlaceOne = 56;
    static constexpr uint8_t Place(Kind kind, int index, int sel)
    {
        const int s = sel & 1;
        switch (kind) {
        case kLine:
            if (index >= 0 && index <= 8)
                return uint8_t(2 * index + s);
            if (index > 8 && index < 24)
                return uint8_t(6 + 2 * index + s);
            return s ? kPlaceZero : kPlaceTotal;
        case kColumn:
            return index >= 0 && index < 3 ? uint8_t(18 + 2 * index + s) : kPlaceZero;
        case kTotal:
            return kPlaceTotal;
        case kOne:
            return kPlaceOne;
        default:
            return kPlaceZero;
        }
    }

    uint8_t place_;
};

// Shorthands for writing layout tables: L(j, s) is the line parity over the
// bytes whose address bit j equals s, C(k, s) the column parity over the bits
// whose bit-number bit k equals s; Z and T are a constant 0 and the total
// parity.
namespace layout {
constexpr ParityBit L(int j, int s)
{
    return {ParityBit::kLine, uint8_t(j), uint8_t(s)};
}
constexpr ParityBit C(int k, int s)
{
    return {ParityBit::kColumn, uint8_t(k), uint8_t(s)};
}
constexpr ParityBit Z{ParityBit::kZero};
constexpr ParityBit T{ParityBit::kTotal};
}  // namespace layout

// Packs count (<= 32) parities into a value: bit i of the result is
// layout[i].  Codes that store inverted bits complement the value; the
// caller stores its bytes in the order its controller wants.
uint32_t PackParities(LineColumnParity p, const ParityBit* layout, int count);

// The usual 24-bit layout of a 512-byte sector, bits 0..23 = byte 0 bits
// 0..7, byte 1 bits 0..7, byte 2 bits 0..7:
//   byte 0 bits 7..0: L(3,1) L(3,0) L(2,1) L(2,0) L(1,1) L(1,0) L(0,1) L(0,0)
//   byte 1 bits 7..0: the same for address bits 7..4
//   byte 2 bits 7..0: C(2,1) C(2,0) C(1,1) C(1,0) C(0,1) C(0,0) L(8,1) L(8,0)
extern const ParityBit kLineColumn512[24];

// kLineColumn512 packed into three bytes.
void PackLineColumn3(LineColumnParity p, uint8_t out[3]);

}  // namespace codes
