// Independent checks of the MediaTek spare codes for the tests: each parity
// is computed bit by bit from its definition, apart from the scheme's own
// packing over the shared parity engine.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace mtkref {

struct Parities {
    int lp[16][2] = {};  // lp[k][s]: bits of bytes whose index has bit k == s
    int cp[3][2] = {};   // cp[k][s]: bits at bit positions whose bit k == s
    int all = 0;
};

inline Parities Compute(const std::uint8_t* d, int n)
{
    Parities p;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b) {
            const int v = (d[i] >> b) & 1;
            for (int k = 0; k < bits; ++k)
                p.lp[k][(i >> k) & 1] ^= v;
            for (int k = 0; k < 3; ++k)
                p.cp[k][(b >> k) & 1] ^= v;
            p.all ^= v;
        }
    return p;
}

// CPn of the controller documentation: CP(2k + s) = cp[k][s].
inline int CP(const Parities& p, int n)
{
    return p.cp[n / 2][n % 2];
}

inline std::vector<std::uint8_t> EccV1(const std::uint8_t* d)
{
    const Parities p = Compute(d, 512);
    std::vector<std::uint8_t> e(4, 0);
    for (int s = 0; s < 2; ++s) {
        int lo = CP(p, s) | CP(p, 2 + s) << 1 | CP(p, 4 + s) << 2;
        for (int k = 0; k < 5; ++k)
            lo |= p.lp[k][s] << (3 + k);
        int hi = 0;
        for (int k = 5; k < 9; ++k)
            hi |= p.lp[k][s] << (k - 5);
        e[2 * s] = std::uint8_t(lo);
        e[2 * s + 1] = std::uint8_t(hi);
    }
    return e;
}

inline int N(int v)
{
    return 1 - v;
}

inline std::vector<std::uint8_t> EccV2_256(const std::uint8_t* d)
{
    const Parities p = Compute(d, 256);
    int b0 = 0;
    for (int k = 1; k <= 7; ++k)
        b0 |= N(p.lp[k][0]) << (k - 1);
    int b1 = N(p.lp[5][1]) | N(p.lp[6][1]) << 1 | N(p.lp[7][1]) << 2 | N(CP(p, 0)) << 4 | N(CP(p, 2)) << 5 |
             N(CP(p, 4)) << 6 | N(p.lp[0][0]) << 7;
    int b2 = N(CP(p, 1)) | N(CP(p, 3)) << 1 | N(CP(p, 5)) << 2;
    for (int k = 0; k <= 4; ++k)
        b2 |= N(p.lp[k][1]) << (3 + k);
    return {std::uint8_t(b0), std::uint8_t(b1), std::uint8_t(b2)};
}

inline std::vector<std::uint8_t> EccV2_8(const std::uint8_t* d)
{
    const Parities p = Compute(d, 8);
    int b0 = N(CP(p, 0)) | N(CP(p, 2)) << 1 | N(CP(p, 4)) << 2 | N(p.lp[0][0]) << 3 | N(p.lp[1][0]) << 4 |
             N(p.lp[2][0]) << 5 | N(p.all) << 6;
    int b1 = N(CP(p, 1)) | N(CP(p, 3)) << 1 | N(CP(p, 5)) << 2 | N(p.lp[0][1]) << 3 | N(p.lp[1][1]) << 4 |
             N(p.lp[2][1]) << 5 | 1 << 6;
    return {std::uint8_t(b0), std::uint8_t(b1)};
}

// Sum of the little-endian 16-bit words of the spare in front of the last.
inline std::uint16_t SpareSum(const std::uint8_t* spare, int bytes)
{
    std::uint32_t s = 0;
    for (int i = 0; i + 2 < bytes; i += 2)
        s += spare[i] | spare[i + 1] << 8;
    return std::uint16_t(s);
}

inline std::uint32_t LE32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace mtkref
