// Shared pieces of the skip-table scheme tests: a host with a scheme bench,
// small test-only device geometries, and hand-written readers of the
// on-device structures (two-bit cells, little-endian fields) that do not
// use the schemes' own code.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "scheme_bench.h"
#include "tests/codes/reference.h"

namespace skiptab_test {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;
using Phys = std::array<u32, 4>;
constexpr u32 kNone = 0xFFFFFFFFu;

inline u32 LE32(const u8* p)
{
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}
inline u32 LE16(const u8* p)
{
    return u32(p[0]) | u32(p[1]) << 8;
}

// Blocks whose two-bit cell (block b: bits 2(b%4), 2(b%4)+1 of byte b/4) is 00.
inline std::set<u32> BadCells(const u8* bitmap, u32 blocks)
{
    std::set<u32> bad;
    for (u32 b = 0; b < blocks; ++b)
        if (((bitmap[b / 4] >> (2 * (b % 4))) & 3) == 0)
            bad.insert(b);
    return bad;
}

// The table-page code straight from its definition: each code bit the XOR
// of the data bits (byte i, bit j) it covers.
inline u16 RefEcc1(const u8* d)
{
    auto covered = [](int bit, int i, int j) {
        switch (bit) {
        case 0:
            return (j & 1) != 0;
        case 1:
            return (j & 2) != 0;
        case 2:
            return (j & 4) != 0;
        case 12:
            return (j & 1) == 0;
        case 13:
            return (j & 2) == 0;
        default:
            return bit >= 3 && bit <= 10 && (i >> (bit - 3)) & 1;
        }
    };
    u16 c = 0;
    for (int bit = 0; bit < 14; ++bit) {
        unsigned p = 0;
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 8; ++j)
                if (covered(bit, i, j))
                    p ^= (d[i] >> j) & 1;
        c |= u16(p << bit);
    }
    unsigned top = 0;
    for (int bit : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13})
        top ^= (c >> bit) & 1;
    return u16(c | top << 15);
}

// True when 1024 data bytes and their 32 code bytes form a codeword of the
// t = 18 code: alpha^1 .. alpha^36 are roots.  Data bits least significant
// first, highest power first; parity bit k (x^(251-k)) is bit k % 8 of
// byte k / 8.
inline bool SgCodeword(const u8* data, const u8* parity)
{
    // alpha^e for e = 0 .. 2^14 - 2, from the reference multiply.
    static const std::vector<u32> alpha = [] {
        const ref::Field f(14, 0x402B);
        std::vector<u32> t((1u << 14) - 1);
        u32 x = 1;
        for (u32& v : t) {
            v = x;
            x = f.Mul(x, 2);
        }
        return t;
    }();
    const long order = long(alpha.size());
    std::vector<long> powers;
    for (long n = 0; n < 8192; ++n)
        if ((data[n / 8] >> (n % 8)) & 1)
            powers.push_back(252 + (8191 - n));
    for (long k = 0; k < 252; ++k)
        if ((parity[k / 8] >> (k % 8)) & 1)
            powers.push_back(251 - k);
    if (parity[31] & 0xF0)
        return false;
    for (long i = 1; i <= 36; ++i) {
        u32 v = 0;
        for (long p : powers)
            v ^= alpha[std::size_t(i * p % order)];
        if (v != 0)
            return false;
    }
    return true;
}

// True when the bits (the highest power first) form a codeword of the
// narrow-sense t-error BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1):
// alpha^1 .. alpha^2t are roots.  Each root by Horner's rule.
inline bool Gf13Codeword(const std::vector<int>& bits, int t)
{
    const ref::Field f(13, 0x201B);
    for (int i = 1; i <= 2 * t; ++i) {
        const u32 a = f.Alpha(i);
        u32 v = 0;
        for (int b : bits)
            v = f.Mul(v, a) ^ u32(b);
        if (v != 0)
            return false;
    }
    return true;
}

// The bits of `n` bytes, each from bit 7 down, appended to `bits`.
inline void AppendMsbBits(std::vector<int>& bits, const u8* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b)
            bits.push_back((p[i] >> b) & 1);
}

class Bench : public testsupport::HostFixture {
protected:
    // A 64-block device with 2048 + 64-byte pages, four pages a block and
    // room for four bad blocks a socket: small enough to program whole.
    static testsupport::SchemeGeometry Small()
    {
        testsupport::SchemeGeometry g;
        g.dev_blocks = 64;
        g.img_blocks = 64;
        g.pages_per_blk = 4;
        g.blk_bad_max = 4;
        g.spare_sz = 64;
        return g;
    }
    bool LogHas(const std::string& text) const
    {
        for (const auto& l : host->EventLog())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The blocks whose program enable is on, of the first n.
    std::set<u32> Enabled(u32 n) const
    {
        std::set<u32> s;
        for (u32 b = 0; b < n; ++b)
            if (host->BlockEnabled(1, b))
                s.insert(b);
        return s;
    }
    static std::set<u32> Range(u32 first, u32 last)
    {
        std::set<u32> s;
        for (u32 b = first; b <= last; ++b)
            s.insert(b);
        return s;
    }
    // The page data a scheme supplies for (block, page), per DUT (empty = none).
    std::array<Bytes, 4> Supplied(testsupport::SchemeBench& bench, u32 block, u32 page, u32 bytes)
    {
        std::array<Bytes, 4> out;
        auto r = host->RunOperation([&] {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
            u8* data[4] = {};
            ImagePageInfo win = bench.WholeImage();
            bench.Scheme()->PageDataGet(block, page, mode, data, win);
            for (int s = 0; s < 4; ++s) {
                u8* d = mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? data[0] : data[s];
                if (d)
                    out[s].assign(d, d + bytes);
            }
            return 0;
        });
        EXPECT_FALSE(r.failed()) << (r.failed() ? r.error->text : "");
        return out;
    }
    // Marks a block bad the way the factory does on a device whose mark
    // sits at spare byte `spare_byte` of pages 0 and 1.
    static void MarkBad(testsupport::SchemeBench& bench, int dut, u32 block, u32 spare_byte)
    {
        Bytes page(bench.PageBytes(), 0xFF);
        page[bench.Geometry().page_size * (bench.Geometry().dev_width / 8) + spare_byte] = 0x00;
        for (u32 p = 0; p < 2; ++p)
            bench.Device(dut).Program(block, p, page.data(), bench.PageBytes());
    }
    std::string ErrorText(const sim::OpResult& r) const { return r.failed() ? r.error->text : ""; }
};

}  // namespace skiptab_test
