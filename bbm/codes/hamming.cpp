#include "bbm/codes/hamming.h"

#include <cstring>

#include "bbm/codes/byteorder.h"

namespace codes {

namespace {

// Parity of a 64-bit word: fold to a nibble, then look it up in the 16-bit
// constant whose bit v is the parity of v.
inline unsigned Parity64(uint64_t x)
{
    x ^= x >> 32;
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    return (0x6996u >> unsigned(x & 0xF)) & 1u;
}

// Folds x and y to half their width in one word: each half (s = 32),
// quarter (16) or byte (8) of x XOR its upper neighbour lands in the low
// part of its double-width field, each of y XOR its lower neighbour in the
// high part.  The parity of every field is kept.
inline uint64_t FoldPair(uint64_t x, uint64_t y, int s, uint64_t lowParts)
{
    return ((x ^ (x >> s)) & lowParts) | ((y ^ (y << s)) & ~lowParts);
}

// Parities of eight words at once: bit k of the result is the parity of
// w[k].  Three rounds of FoldPair leave byte k holding the fold of w[k];
// the bytes fold in parallel and a multiply gathers their low bits.
inline unsigned Parities8(const uint64_t w[8])
{
    const uint64_t a04 = FoldPair(w[0], w[4], 32, 0x00000000FFFFFFFFull);
    const uint64_t a26 = FoldPair(w[2], w[6], 32, 0x00000000FFFFFFFFull);
    const uint64_t a15 = FoldPair(w[1], w[5], 32, 0x00000000FFFFFFFFull);
    const uint64_t a37 = FoldPair(w[3], w[7], 32, 0x00000000FFFFFFFFull);
    const uint64_t even = FoldPair(a04, a26, 16, 0x0000FFFF0000FFFFull);
    const uint64_t odd = FoldPair(a15, a37, 16, 0x0000FFFF0000FFFFull);
    uint64_t c = FoldPair(even, odd, 8, 0x00FF00FF00FF00FFull);
    c ^= c >> 4;
    c ^= c >> 2;
    c ^= c >> 1;
    return unsigned(((c & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}

// Parity of the low eight bits of v.
inline unsigned Parity8(unsigned v)
{
    return (0x6996u >> ((v ^ (v >> 4)) & 0xFu)) & 1u;
}

// Eight bytes as a word whose byte lane k (bits 8k..8k+7) holds p[k],
// whatever the host's byte order.
inline uint64_t Load64LE(const uint8_t* p)
{
    return uint64_t(Load32LE(p)) | (uint64_t(Load32LE(p + 4)) << 32);
}

// Bit positions b (0..7) whose bit k is 1: k = 0 -> 0xAA, 1 -> 0xCC, 2 -> 0xF0.
const uint8_t kColumnMask1[3] = {0xAA, 0xCC, 0xF0};

// Per byte value v: bit k (k = 0..2) the parity of v & kColumnMask1[k], that
// is the column parity C(k, 1) of a block whose XOR is v.
struct ColumnTable {
    uint8_t v[256];
    constexpr ColumnTable() : v()
    {
        for (unsigned c = 0; c < 256; ++c) {
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned m = c & (k == 0 ? 0xAAu : k == 1 ? 0xCCu : 0xF0u);
                v[c] = uint8_t(v[c] | ((0x6996u >> ((m ^ (m >> 4)) & 0xFu)) & 1u) << k);
            }
        }
    }
};
constexpr ColumnTable kColumns;

}  // namespace

unsigned ByteParity(uint8_t v)
{
    return Parity8(v);
}

unsigned LineColumnParity::Column(int k, int sel) const
{
    uint8_t mask = kColumnMask1[k];
    if (!sel)
        mask = uint8_t(~mask);
    return Parity8(column & mask);
}

namespace {

// Two consecutive words in one 16-byte vector (a GCC and Clang extension;
// on a target without such vectors the compiler splits the operations).
typedef uint64_t WordPair __attribute__((vector_size(16)));

inline WordPair LoadPair(const uint8_t* p)
{
    return WordPair{Load64LE(p), Load64LE(p + 8)};
}
inline uint64_t Fold(WordPair x)
{
    return x[0] ^ x[1];
}

}  // namespace

LineColumnParity ComputeLineColumnParity(const uint8_t* data, size_t n)
{
    // The line parity of address bit j over the bytes with bit j set is the
    // parity of the odd-parity bytes with that bit set, so XOR-ing together
    // the indices of all odd-parity bytes yields every such parity at once.
    //
    // Whole 64-byte blocks go sixteen bytes at a time, as four pairs of words
    // whose byte lane k holds the byte of address k modulo 8.  The XOR of all
    // pairs (acc) gives address bits 0..2 and the column from its lanes and
    // address bit 3 from its second words; the XOR of the pairs whose index
    // in their block has bit 0 (1) set gives address bit 4 (5); the XOR of the
    // blocks whose index has bit k set gives address bit 6 + k (k = 0..2);
    // and each group of eight blocks of odd parity adds its own offset (bits
    // 9 and up).
    const WordPair zero = {0, 0};
    WordPair acc = zero, pair1 = zero, pair2 = zero, block1 = zero, block2 = zero, block4 = zero;
    WordPair group = zero;  // XOR of the blocks of the current group
    uint32_t line1 = 0;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const WordPair p0 = LoadPair(data + i), p1 = LoadPair(data + i + 16), p2 = LoadPair(data + i + 32),
                       p3 = LoadPair(data + i + 48);
        const WordPair p13 = p1 ^ p3;
        pair1 ^= p13;
        pair2 ^= p2 ^ p3;
        const WordPair b = p0 ^ p2 ^ p13;
        const size_t k = i >> 6 & 7;
        if (k & 1)
            block1 ^= b;
        if (k & 2)
            block2 ^= b;
        if (k & 4)
            block4 ^= b;
        group ^= b;
        if (k == 7 || i + 128 > n) {
            acc ^= group;
            if (i >= 512)
                line1 ^= uint32_t(i & ~size_t(511)) & (0u - Parity64(Fold(group)));
            group = zero;
        }
    }
    // Lane k of all: the XOR of the bytes whose address is k modulo 8.  Bit
    // k of lanes: the parity of lane k, so that the column table of lanes
    // gives the line parities of address bits 0..2.
    uint64_t all = Fold(acc);
    uint64_t lane = all ^ (all >> 4);
    lane ^= lane >> 2;
    lane ^= lane >> 1;
    const unsigned lanes = unsigned(((lane & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
    const uint64_t addressBit[8] = {acc[1], Fold(pair1), Fold(pair2), Fold(block1), Fold(block2), Fold(block4), 0, 0};
    line1 |= kColumns.v[lanes] | Parities8(addressBit) << 3;
    all ^= all >> 32;
    all ^= all >> 16;
    all ^= all >> 8;
    uint8_t column = uint8_t(all);
    for (; i < n; ++i) {
        column ^= data[i];
        line1 ^= uint32_t(i) & (0u - Parity8(data[i]));
    }
    LineColumnParity p;
    p.line1 = line1;
    p.column = column;
    p.total = Parity8(column) != 0;
    return p;
}

namespace {

// Per byte value v: its bits spread to the even positions of 16.
struct SpreadTable {
    uint16_t v[256];
    constexpr SpreadTable() : v()
    {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 8; ++k)
                v[b] = uint16_t(v[b] | ((b >> k) & 1u) << (2 * k));
    }
};
constexpr SpreadTable kSpread;

// The bits of x spread to the even bit positions of the result.
inline uint64_t SpreadEven(uint32_t x)
{
    return uint64_t(kSpread.v[x & 0xFF]) | uint64_t(kSpread.v[x >> 8 & 0xFF]) << 16 |
           uint64_t(kSpread.v[x >> 16 & 0xFF]) << 32 | uint64_t(kSpread.v[x >> 24]) << 48;
}

// The word of all parities (see ParityBit::Placement).  Those with
// selector 0 are the total minus those with selector 1, the 27 of them at
// the even bits 0..52.
inline uint64_t ParityWord(const LineColumnParity& p)
{
    const uint32_t columns = kColumns.v[p.column];
    const uint32_t one = (p.line1 & 0x1FFu) | columns << 9 | (p.line1 >> 9 & 0x7FFFu) << 12;
    const uint64_t spread = SpreadEven(one);
    const uint64_t zero = p.total ? spread ^ 0x0015555555555555ull : spread;
    return zero | spread << 1 | uint64_t(p.total) << 54 | uint64_t(1) << 56;
}

}  // namespace

uint32_t PackParities(const LineColumnParity& p, const ParityBit* layout, int count)
{
    const uint64_t word = ParityWord(p);
    if (count > 32)
        count = 32;
    // Aligned runs of eight or four entries that follow the word's order
    // (placements a, a + 1, ...) are one field of it.  Their placements are
    // compared as one value in the host's byte order.
    static_assert(sizeof(ParityBit) == 1, "a placement is one byte");
    static constexpr uint8_t kSteps[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint64_t steps8;
    uint32_t steps4;
    std::memcpy(&steps8, kSteps, 8);
    std::memcpy(&steps4, kSteps, 4);
    auto bit = [&](int i) { return uint32_t(word >> layout[i].Placement()) & 1u; };
    auto four = [&](int i) {
        const unsigned a = layout[i].Placement();
        uint32_t places;
        std::memcpy(&places, layout + i, 4);
        if (places == a * 0x01010101u + steps4)
            return uint32_t(word >> a) & 0xFu;
        return bit(i) | bit(i + 1) << 1 | bit(i + 2) << 2 | bit(i + 3) << 3;
    };
    uint32_t v = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const unsigned a = layout[i].Placement();
        uint64_t places;
        std::memcpy(&places, layout + i, 8);
        if (places == a * 0x0101010101010101ull + steps8)
            v |= (uint32_t(word >> a) & 0xFFu) << i;
        else
            v |= (four(i) | four(i + 4) << 4) << i;
    }
    for (; i + 4 <= count; i += 4)
        v |= four(i) << i;
    for (; i < count; ++i)
        v |= bit(i) << i;
    return v;
}

using layout::C;
using layout::L;
const ParityBit kLineColumn512[24] = {
    L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1),
    L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};

void PackLineColumn3(const LineColumnParity& p, uint8_t out[3])
{
    const uint64_t v = ParityWord(p);  // its low 24 bits are this layout
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
}

}  // namespace codes
