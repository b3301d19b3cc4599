#include "bbm/codes/hamming.h"

#include <cstring>

#include "bbm/codes/byteorder.h"

namespace codes {

namespace {

// Parity of a 64-bit word: fold to a nibble, then look it up in the 16-bit
// constant whose bit v is the parity of v.
inline unsigned Parity64(uint64_t x) {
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
inline uint64_t FoldPair(uint64_t x, uint64_t y, int s, uint64_t lowParts) {
  return ((x ^ (x >> s)) & lowParts) | ((y ^ (y << s)) & ~lowParts);
}

// Parities of eight words at once: bit k of the result is the parity of
// w[k].  Three rounds of FoldPair leave byte k holding the fold of w[k];
// the bytes fold in parallel and a multiply gathers their low bits.
inline unsigned Parities8(const uint64_t w[8]) {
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
inline unsigned Parity8(unsigned v) { return (0x6996u >> ((v ^ (v >> 4)) & 0xFu)) & 1u; }

// Eight bytes as a word whose byte lane k (bits 8k..8k+7) holds p[k],
// whatever the host's byte order.
inline uint64_t Load64LE(const uint8_t* p) {
  return uint64_t(Load32LE(p)) | (uint64_t(Load32LE(p + 4)) << 32);
}

// Bit positions b (0..7) whose bit k is 1: k = 0 -> 0xAA, 1 -> 0xCC, 2 -> 0xF0.
const uint8_t kColumnMask1[3] = {0xAA, 0xCC, 0xF0};

}  // namespace

unsigned ByteParity(uint8_t v) { return Parity8(v); }

unsigned LineColumnParity::Column(int k, int sel) const {
  uint8_t mask = kColumnMask1[k];
  if (!sel) mask = uint8_t(~mask);
  return Parity8(column & mask);
}

namespace {

// XOR of the eight words of a 64-byte block (lane k of word i holding byte
// 8i + k); wordBit[k] gathers the words whose index has bit k set.
inline uint64_t BlockXor(const uint8_t* p, uint64_t wordBit[3]) {
  const uint64_t w0 = Load64LE(p), w1 = Load64LE(p + 8), w2 = Load64LE(p + 16),
                 w3 = Load64LE(p + 24), w4 = Load64LE(p + 32), w5 = Load64LE(p + 40),
                 w6 = Load64LE(p + 48), w7 = Load64LE(p + 56);
  const uint64_t x23 = w2 ^ w3, x45 = w4 ^ w5, x67 = w6 ^ w7;
  wordBit[0] ^= w1 ^ w3 ^ w5 ^ w7;
  wordBit[1] ^= x23 ^ x67;
  wordBit[2] ^= x45 ^ x67;
  return w0 ^ w1 ^ x23 ^ x45 ^ x67;
}

}  // namespace

LineColumnParity ComputeLineColumnParity(const uint8_t* data, size_t n) {
  // The line parity of address bit j over the bytes with bit j set is the
  // parity of the odd-parity bytes with that bit set, so XOR-ing together
  // the indices of all odd-parity bytes yields every such parity at once.
  //
  // Whole 64-byte blocks go eight bytes at a time, in groups of up to eight
  // blocks.  The XOR of all words (acc) keeps the eight byte lanes apart,
  // which gives address bits 0..2 and the column; the XOR of the words whose
  // index in their block has bit k set gives address bit 3 + k; the XOR of
  // the blocks whose index in their group has bit k set gives address bit
  // 6 + k; and a group of odd parity adds its own offset (bits 9 and up).
  uint64_t acc = 0, wordBit[3] = {0, 0, 0}, blockBit[3] = {0, 0, 0};
  uint32_t line1 = 0;
  size_t i = 0;
  uint64_t group = 0;  // XOR of the blocks of the current group of eight
  for (; i + 64 <= n; i += 64) {
    const uint64_t b = BlockXor(data + i, wordBit);
    const size_t k = i >> 6 & 7;
    if (k & 1) blockBit[0] ^= b;
    if (k & 2) blockBit[1] ^= b;
    if (k & 4) blockBit[2] ^= b;
    group ^= b;
    if (k == 7 || i + 128 > n) {
      acc ^= group;
      if (i >= 512) line1 ^= uint32_t(i & ~size_t(511)) & (0u - Parity64(group));
      group = 0;
    }
  }
  // Lane k of acc: the XOR of the bytes whose address is k modulo 8.
  const uint64_t addressBit[8] = {acc & 0xFF00FF00FF00FF00ull, acc & 0xFFFF0000FFFF0000ull,
                                  acc & 0xFFFFFFFF00000000ull, wordBit[0], wordBit[1], wordBit[2],
                                  blockBit[0], blockBit[1]};
  line1 |= Parities8(addressBit) | Parity64(blockBit[2]) << 8;
  acc ^= acc >> 32;
  acc ^= acc >> 16;
  acc ^= acc >> 8;
  uint8_t column = uint8_t(acc);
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

// Spreads the low 27 bits of x to the even bit positions of the result.
inline uint64_t SpreadEven(uint32_t x) {
  uint64_t v = x & 0x7FFFFFFu;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v << 2)) & 0x3333333333333333ull;
  v = (v | (v << 1)) & 0x5555555555555555ull;
  return v;
}

// The word of all parities (see ParityBit::Placement).  Those with
// selector 0 are the total minus those with selector 1, the 27 of them at
// the even bits 0..52.
inline uint64_t ParityWord(const LineColumnParity& p) {
  const unsigned c = p.column;
  const uint32_t columns = Parity8(c & kColumnMask1[0]) | Parity8(c & kColumnMask1[1]) << 1 |
                           Parity8(c & kColumnMask1[2]) << 2;
  const uint32_t one = (p.line1 & 0x1FFu) | columns << 9 | (p.line1 >> 9 & 0x7FFFu) << 12;
  const uint64_t spread = SpreadEven(one);
  const uint64_t zero = p.total ? spread ^ 0x0015555555555555ull : spread;
  return zero | spread << 1 | uint64_t(p.total) << 54 | uint64_t(1) << 56;
}

}  // namespace

uint32_t PackParities(const LineColumnParity& p, const ParityBit* layout, int count) {
  const uint64_t word = ParityWord(p);
  if (count > 32) count = 32;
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
    if (places == a * 0x01010101u + steps4) return uint32_t(word >> a) & 0xFu;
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
  for (; i + 4 <= count; i += 4) v |= four(i) << i;
  for (; i < count; ++i) v |= bit(i) << i;
  return v;
}

#define L(j, s) {ParityBit::kLine, j, s}
#define C(k, s) {ParityBit::kColumn, k, s}
const ParityBit kLineColumn512[24] = {
    L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1),
    L(4, 0), L(4, 1), L(5, 0), L(5, 1), L(6, 0), L(6, 1), L(7, 0), L(7, 1),
    L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};
#undef L
#undef C

void PackLineColumn3(const LineColumnParity& p, uint8_t out[3]) {
  const uint64_t v = ParityWord(p);  // its low 24 bits are this layout
  out[0] = uint8_t(v);
  out[1] = uint8_t(v >> 8);
  out[2] = uint8_t(v >> 16);
}

}  // namespace codes
