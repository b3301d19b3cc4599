// An independent check of the table sectors' 4-bit BCH parity: the sector
// and its 52 parity bits form a codeword of the code, so the codeword
// polynomial vanishes at alpha^1 .. alpha^8 of GF(2^13) (x^13 + x^11 + x^10
// + x^9 + x^7 + x^4 + 1).  Evaluated here bit by bit, apart from the
// encoder.
#pragma once

#include <cstdint>
#include <vector>

namespace partition_tests {

inline std::uint32_t GfMul13(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t r = 0;
    for (int i = 0; i < 13; ++i) {
        if (b & (1u << i))
            r ^= a;
        a <<= 1;
        if (a & 0x2000)
            a ^= 0x2E91;
    }
    return r;
}

// Bits of data (each byte most significant bit first), then the 52 parity
// bits of ecc in the same order.
inline std::vector<int> BchCodeword(const std::uint8_t* data, size_t len, const std::uint8_t* ecc)
{
    std::vector<int> bits;
    for (size_t i = 0; i < len; ++i)
        for (int k = 7; k >= 0; --k)
            bits.push_back((data[i] >> k) & 1);
    for (int k = 0; k < 52; ++k)
        bits.push_back((ecc[k / 8] >> (7 - k % 8)) & 1);
    return bits;
}

// c(alpha^i), the codeword's first bit the highest power.
inline std::uint32_t BchSyndrome(const std::vector<int>& bits, int i)
{
    std::uint32_t x = 1;
    for (int k = 0; k < i; ++k)
        x = GfMul13(x, 2);
    std::uint32_t acc = 0;
    for (int bit : bits)
        acc = GfMul13(acc, x) ^ std::uint32_t(bit);
    return acc;
}

// True when all eight syndromes of the sector and its parity are zero.
inline bool BchCodewordValid(const std::uint8_t* data, size_t len, const std::uint8_t* ecc)
{
    const std::vector<int> cw = BchCodeword(data, len, ecc);
    for (int i = 1; i <= 8; ++i)
        if (BchSyndrome(cw, i) != 0)
            return false;
    return true;
}

}  // namespace partition_tests
