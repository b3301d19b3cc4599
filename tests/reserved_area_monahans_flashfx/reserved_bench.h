// Helpers of the reserved-area scheme tests: test-only device geometries,
// settings, and bit-by-bit references of the sector codes written apart
// from the code engines.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "scheme_bench.h"

namespace reserved_tests {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;
using Phys = std::array<u32, 4>;

// Large-page device with a 64-byte spare area (the Monahans family's).
inline testsupport::SchemeGeometry Spare64(std::uint8_t width = 8)
{
    testsupport::SchemeGeometry g;
    g.page_size = width == 8 ? 2048 : 1024;
    g.spare_sz = width == 8 ? 64 : 32;
    g.dev_width = width;
    return g;
}
// Small-page device: 1024 blocks of 32 pages of 512 + 16 bytes.
inline testsupport::SchemeGeometry SmallPage()
{
    testsupport::SchemeGeometry g;
    g.pages_per_blk = 32;
    g.page_size = 512;
    g.spare_sz = 16;
    return g;
}

class RaTest : public testsupport::HostFixture {
protected:
    void Set(const std::string& name, u32 v) { host->SetValue(name, v); }
    static std::string ErrorText(const sim::OpResult& r)
    {
        return r.failed() ? r.error->text : std::string("<no error>");
    }
};

inline Bytes Slice(const Bytes& v, std::size_t at, std::size_t n)
{
    return Bytes(v.begin() + at, v.begin() + at + n);
}
inline bool AllFf(const Bytes& v, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (v[i] != 0xFF)
            return false;
    return true;
}
inline u32 Le32(const Bytes& v, std::size_t at)
{
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | u32(v[at + 3]) << 24;
}
inline u32 Le16(const Bytes& v, std::size_t at)
{
    return v[at] | v[at + 1] << 8;
}
// A page with the bytes of every pair exchanged (16-bit storage).
inline Bytes Unswap(Bytes v)
{
    for (std::size_t i = 0; i + 1 < v.size(); i += 2)
        std::swap(v[i], v[i + 1]);
    return v;
}

// A host window over logical blocks [first, first + n) of a pattern image
// that is not held whole: the blocks' pages as SchemeBench patterns them.
struct PatternWindow {
    Bytes data;
    ImagePageInfo info{};
    PatternWindow(const testsupport::SchemeBench& bench, u32 first, u32 n) : data(std::size_t(n) * bench.BlockBytes())
    {
        const u32 pages = bench.Geometry().pages_per_blk;
        for (u32 b = 0; b < n; ++b)
            for (u32 p = 0; p < pages; ++p)
                bench.PatternPage(first + b, p, &data[(std::size_t(b) * pages + p) * bench.PageBytes()]);
        const std::uint64_t off = std::uint64_t(first) * bench.BlockBytes();
        info.beg_data_p = data.data();
        info.end_data_p = data.data() + data.size() - 1;
        info.beg_offset_lo = u32(off);
        info.beg_offset_hi = u32(off >> 32);
        info.beg_sector = first;
        info.num_sectors = n;
    }
};

// The page the scheme hands out for (logical, page) and DUT s, asked
// inside a host operation.
inline Bytes SchemePage(sim::SimHost& host, testsupport::SchemeBench& bench, u32 logical, u32 page,
                        ImagePageInfo window, int s)
{
    Bytes out;
    const auto r = host.RunOperation([&] {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        std::uint8_t* data[4] = {};
        bench.Scheme()->PageDataGet(logical, page, mode, data, window);
        const std::uint8_t* d = mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[s] : data[0];
        if (d)
            out.assign(d, d + bench.PageBytes());
        return 0;
    });
    EXPECT_FALSE(r.failed()) << (r.failed() ? r.error->text : "");
    return out;
}

// ---- references ----

inline unsigned Par(u32 v)
{
    unsigned p = 0;
    for (; v; v >>= 1)
        p ^= v & 1u;
    return p;
}
// Column parity CP(k, v) and line parity LP(k, v) of n bytes, bit by bit.
inline unsigned RefCp(const u8* d, std::size_t n, int k, int v)
{
    unsigned p = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b)
            if (((b >> k) & 1) == v)
                p ^= (d[i] >> b) & 1u;
    return p;
}
inline unsigned RefLp(const u8* d, std::size_t n, int k, int v)
{
    unsigned p = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (((i >> k) & 1u) == u32(v))
            p ^= Par(d[i]);
    return p;
}

// The 6-byte Monahans code from its definition.
inline Bytes RefMonahans6(const u8* d, int width)
{
    u8 s[2][256];
    for (int i = 0; i < 256; ++i) {
        const u32 w = width == 2 ? (d[2 * i] << 8 | d[2 * i + 1]) : (d[2 * i] | d[2 * i + 1] << 8);
        s[0][i] = s[1][i] = 0;
        for (int b = 0; b < 8; ++b) {
            s[0][i] |= ((w >> (2 * b)) & 1u) << b;
            s[1][i] |= ((w >> (2 * b + 1)) & 1u) << b;
        }
    }
    std::uint64_t v = 0;
    for (int x = 0; x < 2; ++x)
        for (int a = 1; a <= 11; ++a)
            for (int val = 0; val < 2; ++val) {
                const unsigned bit = a <= 3 ? RefCp(s[x], 256, a - 1, val) : RefLp(s[x], 256, a - 4, val);
                v |= std::uint64_t(bit) << (2 * (a - 1) + x + 22 * val);
            }
    Bytes out(6);
    for (int i = 0; i < 6; ++i)
        out[i] = u8(v >> (8 * i));
    return out;
}

// The FlashFX header code (SmartMedia kind) by its own recipe: per-byte
// column code, X/Y index accumulators from all ones.
inline u32 RefDcl(const u8* d, u32 n)
{
    u32 c = 0xFF, x = 0xFFFFFFFF, y = 0xFFFFFFFF;
    for (u32 i = 0; i < n; ++i) {
        const u8 v = d[i];
        auto bits = [&](std::initializer_list<int> l) {
            unsigned p = 0;
            for (int b : l)
                p ^= (v >> b) & 1u;
            return p;
        };
        const u32 code = bits({0, 2, 4, 6}) | bits({1, 3, 5, 7}) << 1 | bits({0, 1, 4, 5}) << 2 |
                         bits({2, 3, 6, 7}) << 3 | bits({0, 1, 2, 3}) << 4 | bits({4, 5, 6, 7}) << 5 | Par(v) << 6;
        c ^= code;
        if (code & 0x40) {
            x ^= i;
            y ^= ~i;
        }
    }
    u32 lines = 0;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) {
            lines |= ((y >> (4 * k + j)) & 1u) << (8 * k + 2 * j);
            lines |= ((x >> (4 * k + j)) & 1u) << (8 * k + 2 * j + 1);
        }
    return (lines << 6) | (c & 0x3F);
}

// CRC-16/MCRF4XX and CRC-32 bit by bit.
inline u32 RefCrc16Mcrf(const u8* d, std::size_t n)
{
    u32 crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return crc;
}
inline u32 RefCrc32(const u8* d, std::size_t n)
{
    u32 crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

}  // namespace reserved_tests
