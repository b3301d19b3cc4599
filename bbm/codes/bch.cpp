#include "bbm/codes/bch.h"

#include <cstring>

#include "bbm/codes/byteorder.h"

namespace codes {

namespace {

// Shifts a left-aligned multi-word register left by k bits (1..63).
inline void ShiftLeft(uint64_t* w, int words, int k)
{
    for (int i = 0; i + 1 < words; ++i)
        w[i] = (w[i] << k) | (w[i + 1] >> (64 - k));
    w[words - 1] <<= k;
}

static_assert(BchCode::kMaxParityBits / 64 == 10, "one Slice case per register size");

// The division register of W words (left-aligned) advanced over len bytes,
// S = 4 or 8 bytes at a time: the top 8S register bits XOR the next S
// message bytes leave the register, and each of those S bytes comes back
// through its own slice of remainders (slice k: the byte followed by k zero
// bytes); the S lookups are independent of one another.  The last len % S
// bytes go one at a time through slice 0.
template <int W, int S>
void Slice(uint64_t* state, const uint64_t* table, const uint8_t* data, size_t len, bool lsb)
{
    static_assert(S == 4 || S == 8, "four or eight bytes a step");
    uint64_t w[W];
    for (int k = 0; k < W; ++k)
        w[k] = state[k];
    size_t i = 0;
    for (; i + S <= len; i += S) {
        uint64_t x = S == 8 ? Load64BE(data + i) : Load32BE(data + i);
        if (lsb)
            x = ReverseBitsInBytes64(x);
        x ^= w[0] >> (64 - 8 * S);
        // Byte b of x (b = 0 the last to enter) goes through slice b.
        auto entry = [&](int b) { return table + W * (256 * b + ((x >> (8 * b)) & 0xFF)); };
        const uint64_t *e0 = entry(0), *e1 = entry(1), *e2 = entry(2), *e3 = entry(3);
        // The register shifted by 8S bits, plus the entries (the loops over the
        // register words unrolled, so that the register stays in registers).
        if constexpr (S == 8) {
            const uint64_t *e4 = entry(4), *e5 = entry(5), *e6 = entry(6), *e7 = entry(7);
#pragma GCC unroll 16
            for (int k = 0; k < W; ++k) {
                const uint64_t sum = ((e0[k] ^ e1[k]) ^ (e2[k] ^ e3[k])) ^ ((e4[k] ^ e5[k]) ^ (e6[k] ^ e7[k]));
                w[k] = (k + 1 < W ? w[k + 1] : 0) ^ sum;
            }
        } else {
#pragma GCC unroll 16
            for (int k = 0; k < W; ++k) {
                const uint64_t sum = (e0[k] ^ e1[k]) ^ (e2[k] ^ e3[k]);
                w[k] = (w[k] << 32 | (k + 1 < W ? w[k + 1] >> 32 : 0)) ^ sum;
            }
        }
    }
    for (; i < len; ++i) {
        const uint8_t d = lsb ? ReverseBits8(data[i]) : data[i];
        const uint64_t* e = table + W * ((w[0] >> 56) ^ d);
        for (int k = 0; k + 1 < W; ++k)
            w[k] = ((w[k] << 8) | (w[k + 1] >> 56)) ^ e[k];
        w[W - 1] = (w[W - 1] << 8) ^ e[W - 1];
    }
    for (int k = 0; k < W; ++k)
        state[k] = w[k];
}

}  // namespace

std::vector<uint8_t> BchCode::NarrowSenseGenerator(const GaloisField& gf, int t)
{
    const int n = gf.Order();
    std::vector<uint8_t> g(1, 1);
    std::vector<bool> used(size_t(n), false);
    for (int i = 1; i <= 2 * t && i < n; ++i) {
        if (used[size_t(i)])
            continue;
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
            if (!g[a])
                continue;
            for (size_t b = 0; b < mp.size(); ++b)
                prod[a + b] ^= uint8_t(mp[b] & 1);
        }
        g.swap(prod);
    }
    return g;
}

std::vector<uint8_t> BchCode::GeneratorFromMask(uint64_t mask)
{
    std::vector<uint8_t> g;
    for (int i = 0; i < 64 && (mask >> i); ++i)
        g.push_back(uint8_t((mask >> i) & 1));
    return g;
}

BchCode::BchCode(const GaloisField& gf, int t) : g_(NarrowSenseGenerator(gf, t))
{
    Build();
}

BchCode::BchCode(const std::vector<uint8_t>& generator) : g_(generator)
{
    Build();
}

void BchCode::Build()
{
    while (!g_.empty() && !g_.back())
        g_.pop_back();
    r_ = g_.empty() ? 0 : int(g_.size()) - 1;
    if (r_ > kMaxParityBits)
        r_ = 0;  // unusable generator: encodes nothing
    if (r_ == 0)
        return;
    words_ = (r_ + 63) / 64;
    gLeft_.assign(size_t(words_), 0);
    for (int p = 0; p < r_; ++p) {
        if (g_[size_t(p)] & 1) {
            int q = r_ - 1 - p;
            gLeft_[size_t(q / 64)] |= uint64_t(1) << (63 - q % 64);
        }
    }
    slices_ = words_ <= 2 ? 8 : 4;  // eight slices only while they fit a small cache
    const size_t slice = size_t(256 * words_);
    table_.assign(size_t(slices_) * slice, 0);
    for (int v = 0; v < 256; ++v) {
        State s;
        UpdateBits(s, uint32_t(v), 8);
        std::memcpy(&table_[size_t(v * words_)], s.w, sizeof(uint64_t) * size_t(words_));
    }
    // Slice k, entry v: byte v followed by k zero bytes, that is slice k - 1
    // advanced by one zero byte.
    for (size_t k = 1; k < size_t(slices_); ++k) {
        for (size_t e = 0; e < slice; e += size_t(words_)) {
            uint64_t* w = &table_[k * slice + e];
            std::memcpy(w, &table_[(k - 1) * slice + e], sizeof(uint64_t) * size_t(words_));
            const uint64_t* t = &table_[size_t(words_) * (w[0] >> 56)];
            ShiftLeft(w, words_, 8);
            for (int i = 0; i < words_; ++i)
                w[i] ^= t[i];
        }
    }
}

void BchCode::UpdateBits(State& s, uint32_t bits, int count) const
{
    if (r_ == 0)
        return;
    for (int i = count - 1; i >= 0; --i) {
        unsigned f = unsigned(s.w[0] >> 63) ^ ((bits >> i) & 1u);
        ShiftLeft(s.w, words_, 1);
        if (f) {
            for (int k = 0; k < words_; ++k)
                s.w[k] ^= gLeft_[size_t(k)];
        }
    }
}

void BchCode::Update(State& s, const uint8_t* data, size_t len, BitOrder order) const
{
    if (r_ == 0)
        return;
    const bool lsb = order == BitOrder::LsbFirst;
    const uint64_t* t = table_.data();
    switch (words_) {
    case 1:
        return Slice<1, 8>(s.w, t, data, len, lsb);
    case 2:
        return Slice<2, 8>(s.w, t, data, len, lsb);
    case 3:
        return Slice<3, 4>(s.w, t, data, len, lsb);
    case 4:
        return Slice<4, 4>(s.w, t, data, len, lsb);
    case 5:
        return Slice<5, 4>(s.w, t, data, len, lsb);
    case 6:
        return Slice<6, 4>(s.w, t, data, len, lsb);
    case 7:
        return Slice<7, 4>(s.w, t, data, len, lsb);
    case 8:
        return Slice<8, 4>(s.w, t, data, len, lsb);
    case 9:
        return Slice<9, 4>(s.w, t, data, len, lsb);
    default:
        return Slice<kMaxParityBits / 64, 4>(s.w, t, data, len, lsb);
    }
}

unsigned BchCode::Coefficient(const State& s, int power) const
{
    int q = r_ - 1 - power;
    return unsigned(s.w[q / 64] >> (63 - q % 64)) & 1u;
}

bool BchCode::Pack(const State& s, uint8_t* out, size_t outBytes, const ParityLayout& layout) const
{
    const size_t outBits = outBytes * 8;
    if (r_ == 0 || outBits < size_t(r_))
        return false;
    std::memset(out, 0, outBytes);
    const size_t base = layout.rightAligned ? outBits - size_t(r_) : 0;
    for (int q = 0; q < r_; ++q) {
        int power = layout.highFirst ? r_ - 1 - q : q;
        if (!Coefficient(s, power))
            continue;
        size_t pos = base + size_t(q);
        int bit = layout.bits == BitOrder::MsbFirst ? 7 - int(pos % 8) : int(pos % 8);
        out[pos / 8] |= uint8_t(1u << bit);
    }
    return true;
}

bool BchCode::Encode(const uint8_t* data, size_t len, BitOrder order, uint8_t* parity, size_t parityBytes,
                     const ParityLayout& layout) const
{
    State s;
    Update(s, data, len, order);
    return Pack(s, parity, parityBytes, layout);
}

}  // namespace codes
