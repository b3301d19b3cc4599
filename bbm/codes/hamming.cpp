#include "bbm/codes/hamming.h"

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

// Eight bytes as a word whose byte lane k (bits 8k..8k+7) holds p[k],
// whatever the host's byte order.
inline uint64_t Load64LE(const uint8_t* p) {
  return uint64_t(Load32LE(p)) | (uint64_t(Load32LE(p + 4)) << 32);
}

// Bit positions b (0..7) whose bit k is 1: k = 0 -> 0xAA, 1 -> 0xCC, 2 -> 0xF0.
const uint8_t kColumnMask1[3] = {0xAA, 0xCC, 0xF0};

}  // namespace

unsigned ByteParity(uint8_t v) { return (0x6996u >> unsigned((v ^ (v >> 4)) & 0xF)) & 1u; }

unsigned LineColumnParity::Column(int k, int sel) const {
  uint8_t mask = kColumnMask1[k];
  if (!sel) mask = uint8_t(~mask);
  return ByteParity(uint8_t(column & mask));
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
  while (i + 64 <= n) {
    const size_t group = i;
    uint64_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 8 && i + 64 <= n; ++k, i += 64) b[k] = BlockXor(data + i, wordBit);
    const uint64_t x23 = b[2] ^ b[3], x45 = b[4] ^ b[5], x67 = b[6] ^ b[7];
    blockBit[0] ^= b[1] ^ b[3] ^ b[5] ^ b[7];
    blockBit[1] ^= x23 ^ x67;
    blockBit[2] ^= x45 ^ x67;
    const uint64_t g = b[0] ^ b[1] ^ x23 ^ x45 ^ x67;
    acc ^= g;
    line1 ^= uint32_t(group) & (0u - Parity64(g));
  }
  line1 |= Parity64(acc & 0xFF00FF00FF00FF00ull) | Parity64(acc & 0xFFFF0000FFFF0000ull) << 1 |
           Parity64(acc & 0xFFFFFFFF00000000ull) << 2 | Parity64(wordBit[0]) << 3 |
           Parity64(wordBit[1]) << 4 | Parity64(wordBit[2]) << 5 | Parity64(blockBit[0]) << 6 |
           Parity64(blockBit[1]) << 7 | Parity64(blockBit[2]) << 8;
  acc ^= acc >> 32;
  acc ^= acc >> 16;
  acc ^= acc >> 8;
  uint8_t column = uint8_t(acc);
  for (; i < n; ++i) {
    column ^= data[i];
    line1 ^= uint32_t(i) & (0u - ByteParity(data[i]));
  }
  LineColumnParity p;
  p.line1 = line1;
  p.column = column;
  p.total = ByteParity(column) != 0;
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

}  // namespace

uint32_t PackParities(const LineColumnParity& p, const ParityBit* layout, int count) {
  // The word of all parities (see ParityBit::Placement): the selector-1
  // parities at the odd bits, the selector-0 ones (the total minus them) at
  // the even bits.
  const uint32_t columns = ByteParity(uint8_t(p.column & kColumnMask1[0])) |
                           ByteParity(uint8_t(p.column & kColumnMask1[1])) << 1 |
                           ByteParity(uint8_t(p.column & kColumnMask1[2])) << 2;
  const uint32_t odd = (p.line1 & 0xFFFFFFu) | columns << 24;
  const uint32_t even = p.total ? ~odd : odd;
  const uint64_t word = SpreadEven(even) | SpreadEven(odd) << 1 | uint64_t(p.total) << 54 |
                        uint64_t(1) << 56;
  if (count > 32) count = 32;
  uint32_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = (v << 1) | uint32_t((word >> layout[i].Placement()) & 1u);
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
  uint32_t v = PackParities(p, kLineColumn512, 24);
  out[0] = uint8_t(v);
  out[1] = uint8_t(v >> 8);
  out[2] = uint8_t(v >> 16);
}

}  // namespace codes
