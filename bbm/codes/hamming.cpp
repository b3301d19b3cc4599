#include "bbm/codes/hamming.h"

namespace codes {

namespace {

struct ParityTable {
  uint8_t bit[256];
  ParityTable() {
    for (int v = 0; v < 256; ++v) {
      int x = v;
      x ^= x >> 4;
      x ^= x >> 2;
      x ^= x >> 1;
      bit[v] = uint8_t(x & 1);
    }
  }
};

const ParityTable& Parity() {
  static const ParityTable t;
  return t;
}

// Bit positions b (0..7) whose bit k is 1: k = 0 -> 0xAA, 1 -> 0xCC, 2 -> 0xF0.
const uint8_t kColumnMask1[3] = {0xAA, 0xCC, 0xF0};

}  // namespace

unsigned ByteParity(uint8_t v) { return Parity().bit[v]; }

unsigned LineColumnParity::Column(int k, int sel) const {
  uint8_t mask = kColumnMask1[k];
  if (!sel) mask = uint8_t(~mask);
  return ByteParity(uint8_t(column & mask));
}

LineColumnParity ComputeLineColumnParity(const uint8_t* data, size_t n) {
  // The line parity of address bit j over the bytes with bit j set is the
  // parity of the odd-parity bytes with that bit set, so XOR-ing together
  // the indices of all odd-parity bytes yields every such parity at once.
  const uint8_t* par = Parity().bit;
  uint32_t idx0 = 0, idx1 = 0;
  uint8_t c0 = 0, c1 = 0;
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    uint8_t a = data[i], b = data[i + 1];
    c0 ^= a;
    c1 ^= b;
    idx0 ^= uint32_t(i) & (0u - par[a]);
    idx1 ^= uint32_t(i + 1) & (0u - par[b]);
  }
  if (i < n) {
    c0 ^= data[i];
    idx0 ^= uint32_t(i) & (0u - par[data[i]]);
  }
  LineColumnParity p;
  p.line1 = idx0 ^ idx1;
  p.column = uint8_t(c0 ^ c1);
  p.total = par[p.column] != 0;
  return p;
}

uint32_t PackParities(const LineColumnParity& p, const ParityBit* layout, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count && i < 32; ++i) {
    const ParityBit& b = layout[i];
    unsigned bit = 0;
    switch (b.kind) {
      case ParityBit::kLine: bit = p.Line(b.index, b.sel); break;
      case ParityBit::kColumn: bit = p.Column(b.index, b.sel); break;
      case ParityBit::kTotal: bit = p.total; break;
      case ParityBit::kZero: bit = 0; break;
      case ParityBit::kOne: bit = 1; break;
    }
    v |= uint32_t(bit) << i;
  }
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
