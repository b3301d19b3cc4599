#include "bbm/codes/bch.h"

#include <cstring>

#include "bbm/codes/byteorder.h"

namespace codes {

namespace {

// Shifts a left-aligned multi-word register left by k bits (1..63).
inline void ShiftLeft(uint64_t* w, int words, int k) {
  for (int i = 0; i + 1 < words; ++i) w[i] = (w[i] << k) | (w[i + 1] >> (64 - k));
  w[words - 1] <<= k;
}

static_assert(BchCode::kMaxParityBits / 64 == 10, "one SliceBy4 case per register size");

// The division register of W words (r >= 32 bits, left-aligned) advanced
// over len bytes.  Four bytes at a time: the top 32 register bits XOR the
// next four message bytes leave the register, and each of those four bytes
// comes back through its own slice of remainders (slice k: the byte followed
// by k zero bytes); the four lookups are independent of one another.  The
// last len % 4 bytes go one at a time through slice 0.
template <int W>
void SliceBy4(uint64_t* state, const uint64_t* table, const uint8_t* data, size_t len, bool lsb) {
  const uint64_t* t0 = table;
  const uint64_t* t1 = t0 + 256 * W;
  const uint64_t* t2 = t1 + 256 * W;
  const uint64_t* t3 = t2 + 256 * W;
  uint64_t w[W];
  for (int k = 0; k < W; ++k) w[k] = state[k];
  size_t i = 0;
  for (; i + 4 <= len; i += 4) {
    uint32_t x = Load32BE(data + i);
    if (lsb) x = ReverseBitsInBytes32(x);
    x ^= uint32_t(w[0] >> 32);
    const uint64_t* e3 = t3 + W * (x >> 24);
    const uint64_t* e2 = t2 + W * ((x >> 16) & 0xFF);
    const uint64_t* e1 = t1 + W * ((x >> 8) & 0xFF);
    const uint64_t* e0 = t0 + W * (x & 0xFF);
    for (int k = 0; k + 1 < W; ++k) w[k] = ((w[k] << 32) | (w[k + 1] >> 32)) ^ e3[k] ^ e2[k] ^ e1[k] ^ e0[k];
    w[W - 1] = (w[W - 1] << 32) ^ e3[W - 1] ^ e2[W - 1] ^ e1[W - 1] ^ e0[W - 1];
  }
  for (; i < len; ++i) {
    const uint8_t d = lsb ? ReverseBits8(data[i]) : data[i];
    const uint64_t* e = t0 + W * ((w[0] >> 56) ^ d);
    for (int k = 0; k + 1 < W; ++k) w[k] = ((w[k] << 8) | (w[k + 1] >> 56)) ^ e[k];
    w[W - 1] = (w[W - 1] << 8) ^ e[W - 1];
  }
  for (int k = 0; k < W; ++k) state[k] = w[k];
}

}  // namespace

std::vector<uint8_t> BchCode::NarrowSenseGenerator(const GaloisField& gf, int t) {
  const int n = gf.Order();
  std::vector<uint8_t> g(1, 1);
  std::vector<bool> used(size_t(n), false);
  for (int i = 1; i <= 2 * t && i < n; ++i) {
    if (used[size_t(i)]) continue;
    // Minimal polynomial of alpha^i: the product of (x + alpha^c) over the
    // cyclotomic coset of i; its coefficients lie in GF(2).
    std::vector<uint16_t> mp(1, 1);
    long c = i;
    do {
      used[size_t(c)] = true;
      uint16_t root = gf.Exp(c);
      std::vector<uint16_t> next(mp.size() + 1, 0);
      for (size_t k = 0; k < mp.size(); ++k) {
        next[k + 1] ^= mp[k];
        next[k] ^= gf.Mul(mp[k], root);
      }
      mp.swap(next);
      c = (2 * c) % n;
    } while (c != i);
    std::vector<uint8_t> prod(g.size() + mp.size() - 1, 0);
    for (size_t a = 0; a < g.size(); ++a) {
      if (!g[a]) continue;
      for (size_t b = 0; b < mp.size(); ++b) prod[a + b] ^= uint8_t(mp[b] & 1);
    }
    g.swap(prod);
  }
  return g;
}

std::vector<uint8_t> BchCode::GeneratorFromMask(uint64_t mask) {
  std::vector<uint8_t> g;
  for (int i = 0; i < 64 && (mask >> i); ++i) g.push_back(uint8_t((mask >> i) & 1));
  return g;
}

BchCode::BchCode(const GaloisField& gf, int t) : g_(NarrowSenseGenerator(gf, t)) { Build(); }

BchCode::BchCode(const std::vector<uint8_t>& generator) : g_(generator) { Build(); }

void BchCode::Build() {
  while (!g_.empty() && !g_.back()) g_.pop_back();
  r_ = g_.empty() ? 0 : int(g_.size()) - 1;
  if (r_ > kMaxParityBits) r_ = 0;  // unusable generator: encodes nothing
  if (r_ == 0) return;
  words_ = (r_ + 63) / 64;
  gLeft_.assign(size_t(words_), 0);
  for (int p = 0; p < r_; ++p) {
    if (g_[size_t(p)] & 1) {
      int q = r_ - 1 - p;
      gLeft_[size_t(q / 64)] |= uint64_t(1) << (63 - q % 64);
    }
  }
  const size_t slice = size_t(256 * words_);
  table_.assign(kSlices * slice, 0);
  for (int v = 0; v < 256; ++v) {
    State s;
    UpdateBits(s, uint32_t(v), 8);
    std::memcpy(&table_[size_t(v * words_)], s.w, sizeof(uint64_t) * size_t(words_));
  }
  // Slice k, entry v: byte v followed by k zero bytes, that is slice k - 1
  // advanced by one zero byte.
  for (size_t k = 1; k < kSlices; ++k) {
    for (size_t e = 0; e < slice; e += size_t(words_)) {
      uint64_t* w = &table_[k * slice + e];
      std::memcpy(w, &table_[(k - 1) * slice + e], sizeof(uint64_t) * size_t(words_));
      const uint64_t* t = &table_[size_t(words_) * (w[0] >> 56)];
      ShiftLeft(w, words_, 8);
      for (int i = 0; i < words_; ++i) w[i] ^= t[i];
    }
  }
}

void BchCode::UpdateBits(State& s, uint32_t bits, int count) const {
  if (r_ == 0) return;
  for (int i = count - 1; i >= 0; --i) {
    unsigned f = unsigned(s.w[0] >> 63) ^ ((bits >> i) & 1u);
    ShiftLeft(s.w, words_, 1);
    if (f) {
      for (int k = 0; k < words_; ++k) s.w[k] ^= gLeft_[size_t(k)];
    }
  }
}

void BchCode::Update(State& s, const uint8_t* data, size_t len, BitOrder order) const {
  if (r_ == 0) return;
  const bool lsb = order == BitOrder::LsbFirst;
  if (r_ < 8) {
    for (size_t i = 0; i < len; ++i) UpdateBits(s, lsb ? ReverseBits8(data[i]) : data[i], 8);
    return;
  }
  if (r_ < 32) {
    // Too short a register for four-byte steps: one byte at a time.
    const uint64_t* table = table_.data();
    uint64_t w0 = s.w[0];
    for (size_t i = 0; i < len; ++i) {
      const uint8_t d = lsb ? ReverseBits8(data[i]) : data[i];
      w0 = (w0 << 8) ^ table[(w0 >> 56) ^ d];
    }
    s.w[0] = w0;
    return;
  }
  switch (words_) {
    case 1: return SliceBy4<1>(s.w, table_.data(), data, len, lsb);
    case 2: return SliceBy4<2>(s.w, table_.data(), data, len, lsb);
    case 3: return SliceBy4<3>(s.w, table_.data(), data, len, lsb);
    case 4: return SliceBy4<4>(s.w, table_.data(), data, len, lsb);
    case 5: return SliceBy4<5>(s.w, table_.data(), data, len, lsb);
    case 6: return SliceBy4<6>(s.w, table_.data(), data, len, lsb);
    case 7: return SliceBy4<7>(s.w, table_.data(), data, len, lsb);
    case 8: return SliceBy4<8>(s.w, table_.data(), data, len, lsb);
    case 9: return SliceBy4<9>(s.w, table_.data(), data, len, lsb);
    default: return SliceBy4<kMaxParityBits / 64>(s.w, table_.data(), data, len, lsb);
  }
}

unsigned BchCode::Coefficient(const State& s, int power) const {
  int q = r_ - 1 - power;
  return unsigned(s.w[q / 64] >> (63 - q % 64)) & 1u;
}

bool BchCode::Pack(const State& s, uint8_t* out, size_t outBytes, const ParityLayout& layout) const {
  const size_t outBits = outBytes * 8;
  if (r_ == 0 || outBits < size_t(r_)) return false;
  std::memset(out, 0, outBytes);
  const size_t base = layout.rightAligned ? outBits - size_t(r_) : 0;
  for (int q = 0; q < r_; ++q) {
    int power = layout.highFirst ? r_ - 1 - q : q;
    if (!Coefficient(s, power)) continue;
    size_t pos = base + size_t(q);
    int bit = layout.bits == BitOrder::MsbFirst ? 7 - int(pos % 8) : int(pos % 8);
    out[pos / 8] |= uint8_t(1u << bit);
  }
  return true;
}

bool BchCode::Encode(const uint8_t* data, size_t len, BitOrder order, uint8_t* parity,
                     size_t parityBytes, const ParityLayout& layout) const {
  State s;
  Update(s, data, len, order);
  return Pack(s, parity, parityBytes, layout);
}

}  // namespace codes
