// Shared helpers of the reserved-area scheme tests: a host per test, a
// bench on a chosen geometry, byte helpers and an independent bitwise
// polynomial divider for checking the spare codes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"
#include "tests/support/scheme_bench.h"

namespace ra {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;

inline testsupport::SchemeGeometry Geo(u32 blocks, u32 bad_max = 20, u32 main = 2048, u32 spare = 64, u32 pages = 64,
                                       std::uint8_t width = 8)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.blk_bad_max = bad_max;
    g.page_size = main;
    g.spare_sz = spare;
    g.pages_per_blk = pages;
    g.dev_width = width;
    return g;
}

inline Bytes Slice(const Bytes& b, std::size_t off, std::size_t n)
{
    return Bytes(b.begin() + long(off), b.begin() + long(off + n));
}

// Remainder of msg(x) * x^deg mod g(x), bit by bit: msg bits in the order
// given (first = highest power); result bit k = coefficient of x^k.
inline unsigned __int128 PolyRem(const std::vector<int>& bits, unsigned __int128 g, int deg)
{
    unsigned __int128 r = 0;
    const unsigned __int128 top = (unsigned __int128)1 << (deg - 1);
    const unsigned __int128 mask = ((unsigned __int128)1 << deg) - 1;
    for (int b : bits) {
        const bool f = ((r & top) != 0) != (b != 0);
        r = (r << 1) & mask;
        if (f)
            r ^= g & mask;
    }
    return r;
}

inline std::vector<int> MsbBits(const Bytes& bytes)
{
    std::vector<int> bits;
    for (u8 v : bytes)
        for (int i = 7; i >= 0; --i)
            bits.push_back((v >> i) & 1);
    return bits;
}

class RaTest : public testsupport::HostFixture {
protected:
    // A pattern image of the whole device.
    void Image(testsupport::SchemeBench& bench, u32 blocks) { bench.SetPatternImage(blocks); }
};

}  // namespace ra
