#include "bbm/codes/hamming.h"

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

// FoldPair on both words of two pairs at once.
inline WordPair FoldPairs(WordPair x, WordPair y, int s, uint64_t lowParts)
{
    const WordPair low = {lowParts, lowParts};
    return ((x ^ (x >> s)) & low) | ((y ^ (y << s)) & ~low);
}

// Parities of six values at once: bit 0 of the result is the parity of the
// second word of x, bit k (1..5) that of pair pk, both its words.  The six
// words w0..w5 (w1..w5 the pairs folded) go two to a pair, (w0, w1),
// (w2, w3), (w4, w5); two rounds of FoldPairs and one of FoldPair leave byte
// k of c holding the fold of wk; the bytes fold in parallel and a multiply
// gathers their low bits.
inline unsigned Parities6(WordPair x, WordPair p1, WordPair p2, WordPair p3, WordPair p4, WordPair p5)
{
    const WordPair v0 = WordPair{x[1], p1[1]} ^ WordPair{0, p1[0]};
    const WordPair v1 = WordPair{p2[0], p3[0]} ^ WordPair{p2[1], p3[1]};
    const WordPair v2 = WordPair{p4[0], p5[0]} ^ WordPair{p4[1], p5[1]};
    const WordPair low32 = {0x00000000FFFFFFFFull, 0x00000000FFFFFFFFull};
    const WordPair t0 = FoldPairs(v0, v2, 32, 0x00000000FFFFFFFFull);
    const WordPair t1 = (v1 ^ (v1 >> 32)) & low32;
    const WordPair u = FoldPairs(t0, t1, 16, 0x0000FFFF0000FFFFull);
    uint64_t c = FoldPair(u[0], u[1], 8, 0x00FF00FF00FF00FFull);
    c ^= c >> 4;
    c ^= c >> 2;
    c ^= c >> 1;
    return unsigned(((c & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}

// Running XORs of whole 64-byte blocks: of their pairs 1 and 3 (pair1) and
// 2 and 3 (pair2), of the blocks whose index in their group has bit 0, 1, 2
// set (block1, block2, block4), and of the blocks of the current group.
struct BlockSums {
    WordPair pair1, pair2, block1, block2, block4, group;
};

// Block k of the group at d, sixteen bytes at a time.
template <unsigned K>
__attribute__((always_inline)) inline void AddBlock(const uint8_t* d, BlockSums& s)
{
    const uint8_t* b = d + 64 * K;
    const WordPair p0 = LoadPair(b), p1 = LoadPair(b + 16), p2 = LoadPair(b + 32), p3 = LoadPair(b + 48);
    const WordPair p13 = p1 ^ p3;
    s.pair1 ^= p13;
    s.pair2 ^= p2 ^ p3;
    const WordPair x = p0 ^ p2 ^ p13;
    if (K & 1)
        s.block1 ^= x;
    if (K & 2)
        s.block2 ^= x;
    if (K & 4)
        s.block4 ^= x;
    s.group ^= x;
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
    // 9 and up).  A group's blocks are written out one by one, so that where
    // each block goes is fixed in the code and a short last group only skips
    // its missing blocks.
    const WordPair zero = {0, 0};
    WordPair acc = zero;
    BlockSums s = {zero, zero, zero, zero, zero, zero};
    uint32_t line1 = 0;
    size_t i = 0;
    while (i + 64 <= n) {
        const size_t blocks = (n - i) / 64 < 8 ? (n - i) / 64 : 8;
        const uint8_t* d = data + i;
        s.group = zero;
        AddBlock<0>(d, s);
        if (blocks > 1)
            AddBlock<1>(d, s);
        if (blocks > 2)
            AddBlock<2>(d, s);
        if (blocks > 3)
            AddBlock<3>(d, s);
        if (blocks > 4)
            AddBlock<4>(d, s);
        if (blocks > 5)
            AddBlock<5>(d, s);
        if (blocks > 6)
            AddBlock<6>(d, s);
        if (blocks > 7)
            AddBlock<7>(d, s);
        acc ^= s.group;
        if (i)  // i: the group's offset, a multiple of 512
            line1 ^= uint32_t(i) & (0u - Parity64(Fold(s.group)));
        i += 64 * blocks;
    }
    // Lane k of all: the XOR of the bytes whose address is k modulo 8.  Bit
    // k of lanes: the parity of lane k, so that the column table of lanes
    // gives the line parities of address bits 0..2.
    uint64_t all = Fold(acc);
    uint64_t lane = all ^ (all >> 4);
    lane ^= lane >> 2;
    lane ^= lane >> 1;
    const unsigned lanes = unsigned(((lane & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
    line1 |= kColumns.v[lanes] | Parities6(acc, s.pair1, s.pair2, s.block1, s.block2, s.block4) << 3;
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

// The low 16 bits of x spread to the even bit positions of the result.
inline uint32_t Spread16(uint32_t x)
{
    return uint32_t(kSpread.v[x & 0xFF]) | uint32_t(kSpread.v[x >> 8 & 0xFF]) << 16;
}

// Per column byte v: the column pairs C(k, 0), C(k, 1) at bits 18 + 2k and
// 19 + 2k of the word of all parities.
struct ColumnPairTable {
    uint32_t v[256];
    constexpr ColumnPairTable() : v()
    {
        for (unsigned c = 0; c < 256; ++c) {
            const unsigned total = (0x6996u >> ((c ^ (c >> 4)) & 0xFu)) & 1u;
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned one = (kColumns.v[c] >> k) & 1u;
                v[c] |= (one ^ total) << (18 + 2 * k) | one << (19 + 2 * k);
            }
        }
    }
};
constexpr ColumnPairTable kColumnPairs;

// Even bits of the line pairs in the word of all parities: bits 0..17 and
// 24..53.
constexpr uint64_t kLineEven = 0x0015555555555555ull & ~0xFC0000ull;

// The word of all parities (see ParityBit::Placement).  The line parities
// with selector 0 are the total minus those with selector 1.
inline uint64_t ParityWord(LineColumnParity p)
{
    const uint64_t one = Spread16(p.line1 & 0x1FFu) | uint64_t(Spread16(p.line1 >> 9 & 0x7FFFu)) << 24;
    const uint64_t zero = one ^ (kLineEven & (0 - uint64_t(p.total)));
    return zero | one << 1 | kColumnPairs.v[p.column] | uint64_t(p.total) << 54 | uint64_t(1) << 56;
}

// Its low 32 bits: L(0..8), the columns, L(9..12).
inline uint32_t ParityWord32(LineColumnParity p)
{
    const uint32_t one = Spread16(p.line1 & 0x1FFu) | uint32_t(kSpread.v[p.line1 >> 9 & 0xFu]) << 24;
    const uint32_t zero = one ^ (uint32_t(kLineEven) & (0u - uint32_t(p.total)));
    return zero | one << 1 | kColumnPairs.v[p.column];
}

// Eight layout entries are read as one word whose byte lane k holds the
// placement of entry k.
constexpr uint64_t kLanes = 0x0101010101010101ull;
constexpr uint64_t kSteps = 0x0706050403020100ull;  // lane k: k
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr unsigned kZeroPlace = ParityBit(ParityBit::kZero).Placement();

// The high bit of every byte lane of x that is not zero.
inline uint64_t NonZeroLanes(uint64_t x)
{
    return (((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

// Whether each of the count entries is placement i at index i, the word's own
// order, or a constant zero.  keep then has bit i set for the former.
inline bool OwnOrder(const uint8_t* places, int count, uint32_t& keep)
{
    keep = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t run = Load64LE(places + i);
        const uint64_t own = kSteps + kLanes * unsigned(i);
        if (run == own) {
            keep |= 0xFFu << i;
            continue;
        }
        const uint64_t used = NonZeroLanes(run ^ kLanes * kZeroPlace);
        if (NonZeroLanes(run ^ own) & used)
            return false;
        keep |= uint32_t(((used >> 7) * 0x0102040810204080ull) >> 56) << i;
    }
    for (; i < count; ++i) {
        if (places[i] == i)
            keep |= 1u << i;
        else if (places[i] != kZeroPlace)
            return false;
    }
    return true;
}

// Any other layout.  Aligned runs of eight or four entries that follow the
// word's order (placements a, a + 1, ...) are one field of it.
__attribute__((noinline)) uint32_t PackAny(LineColumnParity p, const uint8_t* places, int count)
{
    const uint64_t word = ParityWord(p);
    auto bit = [&](int i) { return uint32_t(word >> places[i]) & 1u; };
    auto four = [&](int i) {
        const unsigned a = places[i];
        if (Load32LE(places + i) == a * 0x01010101u + 0x03020100u)
            return uint32_t(word >> a) & 0xFu;
        return bit(i) | bit(i + 1) << 1 | bit(i + 2) << 2 | bit(i + 3) << 3;
    };
    uint32_t v = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t run = Load64LE(places + i);
        const unsigned a = unsigned(run & 0xFF);
        if (run == a * kLanes + kSteps)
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

}  // namespace

uint32_t PackParities(LineColumnParity p, const ParityBit* layout, int count)
{
    if (count > 32)
        count = 32;
    // A layout read as its placement bytes.
    static_assert(sizeof(ParityBit) == 1, "a placement is one byte");
    const uint8_t* places = reinterpret_cast<const uint8_t*>(layout);
    // The usual layouts keep the word's own order, some entries zero (the
    // 256-byte codes keep no L(8)): the word itself with those bits cleared.
    uint32_t keep;
    if (OwnOrder(places, count, keep))
        return ParityWord32(p) & keep;
    return PackAny(p, places, count);
}

using layout::C;
using layout::L;
const ParityBit kLineColumn512[24] = {
    L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1),
    L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};

void PackLineColumn3(LineColumnParity p, uint8_t out[3])
{
    const uint64_t v = ParityWord(p);  // its low 24 bits are this layout
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
}

}  // namespace codes
