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

void PackLineColumn3(const LineColumnParity& p, int addressBits, uint8_t out[3]) {
  uint8_t b[3] = {0, 0, 0};
  for (int j = 0; j < 8 && j < addressBits; ++j) {
    unsigned pair = p.Line(j, 0) | (p.Line(j, 1) << 1);
    b[j / 4] |= uint8_t(pair << (2 * (j % 4)));
  }
  if (addressBits > 8) b[2] = uint8_t(p.Line(8, 0) | (p.Line(8, 1) << 1));
  for (int k = 0; k < 3; ++k) {
    unsigned pair = p.Column(k, 0) | (p.Column(k, 1) << 1);
    b[2] |= uint8_t(pair << (2 + 2 * k));
  }
  out[0] = b[0];
  out[1] = b[1];
  out[2] = b[2];
}

}  // namespace codes
