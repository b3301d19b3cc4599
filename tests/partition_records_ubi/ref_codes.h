// Independent checks of the codes the partition record schemes write.
//
// Nothing here shares code with bbm/codes: the field arithmetic is built from
// the field polynomial alone, BCH and Reed-Solomon codewords are judged by
// evaluating them at the roots of their generators (every syndrome of a
// codeword is zero), and the CRCs are plain bit-serial loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ref {

// GF(2^m) built from its field polynomial (bit i = coefficient of x^i).
class Field {
public:
    Field(int m, uint32_t poly) : m_(m), n_((1u << m) - 1), exp_(2 * n_), log_(n_ + 1)
    {
        uint32_t x = 1;
        for (uint32_t i = 0; i < n_; ++i) {
            exp_[i] = x;
            log_[x] = i;
            x <<= 1;
            if (x >> m)
                x ^= poly;
        }
        for (uint32_t i = n_; i < 2 * n_; ++i)
            exp_[i] = exp_[i - n_];
    }
    uint32_t Mul(uint32_t a, uint32_t b) const { return (a == 0 || b == 0) ? 0 : exp_[log_[a] + log_[b]]; }
    uint32_t Alpha(uint32_t power) const { return exp_[power % n_]; }
    int m() const { return m_; }

private:
    int m_;
    uint32_t n_;
    std::vector<uint32_t> exp_, log_;
};

// Value at x = alpha^j of a binary polynomial whose coefficients are given
// highest degree first (Horner's rule).
inline uint32_t EvalBinary(const Field& f, const std::vector<uint8_t>& coeffs, uint32_t j)
{
    uint32_t x = f.Alpha(j), acc = 0;
    for (uint8_t c : coeffs)
        acc = f.Mul(acc, x) ^ c;
    return acc;
}

// True when every one of c(alpha^1) .. c(alpha^roots) is zero.
inline bool SyndromesZero(const Field& f, const std::vector<uint8_t>& coeffs, uint32_t roots)
{
    for (uint32_t j = 1; j <= roots; ++j)
        if (EvalBinary(f, coeffs, j) != 0)
            return false;
    return true;
}

// Bits of bytes, most or least significant bit of each byte first.
inline void AppendBits(std::vector<uint8_t>& out, const uint8_t* p, size_t n, bool msb_first,
                       size_t max_bits = SIZE_MAX)
{
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b) {
            if (max_bits-- == 0)
                return;
            out.push_back(msb_first ? (p[i] >> (7 - b)) & 1 : (p[i] >> b) & 1);
        }
}

// Codeword of a systematic binary code: message bits then parity bits, both
// most significant bit first, the parity cut to parity_bits.
inline std::vector<uint8_t> Codeword(const uint8_t* msg, size_t msg_len, const uint8_t* par, size_t parity_bits,
                                     bool msb_first = true)
{
    std::vector<uint8_t> c;
    AppendBits(c, msg, msg_len, msb_first);
    AppendBits(c, par, (parity_bits + 7) / 8, msb_first, parity_bits);
    return c;
}

// Reed-Solomon codeword value at alpha^j; symbols highest degree first.
inline uint32_t EvalSymbols(const Field& f, const std::vector<uint32_t>& syms, uint32_t j)
{
    uint32_t x = f.Alpha(j), acc = 0;
    for (uint32_t s : syms)
        acc = f.Mul(acc, x) ^ s;
    return acc;
}

// CRC-16 shifted most significant bit first, no reflection, no final XOR.
inline uint16_t Crc16Msb(const uint8_t* p, size_t n, uint16_t poly, uint16_t init)
{
    uint16_t r = init;
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            bool fb = ((r >> 15) & 1) ^ ((p[i] >> b) & 1);
            r = static_cast<uint16_t>(r << 1);
            if (fb)
                r ^= poly;
        }
    return r;
}

// The reflected CRC-32 of IEEE 802.3, bit by bit, seed in, no final inversion
// (what a UBI reader computes over a header).
inline uint32_t Crc32Reflected(const uint8_t* p, size_t n, uint32_t seed = 0xFFFFFFFFu)
{
    uint32_t r = seed;
    for (size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int b = 0; b < 8; ++b)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return r;
}

}  // namespace ref
