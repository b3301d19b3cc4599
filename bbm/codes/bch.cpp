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
  table_.assign(size_t(256 * words_), 0);
  for (int v = 0; v < 256; ++v) {
    State s;
    UpdateBits(s, uint32_t(v), 8);
    std::memcpy(&table_[size_t(v * words_)], s.w, sizeof(uint64_t) * size_t(words_));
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
  static const struct Rev {
    uint8_t v[256];
    Rev() {
      for (int i = 0; i < 256; ++i) v[i] = ReverseBits8(uint8_t(i));
    }
  } rev;
  const uint64_t* table = table_.data();
  // The common register sizes get their own loops so that the compiler
  // keeps the register in machine registers.
  switch (words_) {
    case 1: {
      uint64_t w0 = s.w[0];
      for (size_t i = 0; i < len; ++i) {
        uint8_t d = lsb ? rev.v[data[i]] : data[i];
        w0 = (w0 << 8) ^ table[(w0 >> 56) ^ d];
      }
      s.w[0] = w0;
      return;
    }
    case 2: {
      uint64_t w0 = s.w[0], w1 = s.w[1];
      for (size_t i = 0; i < len; ++i) {
        uint8_t d = lsb ? rev.v[data[i]] : data[i];
        const uint64_t* e = table + 2 * ((w0 >> 56) ^ d);
        w0 = ((w0 << 8) | (w1 >> 56)) ^ e[0];
        w1 = (w1 << 8) ^ e[1];
      }
      s.w[0] = w0;
      s.w[1] = w1;
      return;
    }
    default:
      for (size_t i = 0; i < len; ++i) {
        uint8_t d = lsb ? rev.v[data[i]] : data[i];
        const uint64_t* e = table + size_t(words_) * ((s.w[0] >> 56) ^ d);
        ShiftLeft(s.w, words_, 8);
        for (int k = 0; k < words_; ++k) s.w[k] ^= e[k];
      }
      return;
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
