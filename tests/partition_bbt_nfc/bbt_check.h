// Independent checks of the table pages the schemes write: the i.MX NFC
// sector code by its generator roots (field arithmetic of
// tests/codes/reference.h, not the system's engine), two-bit cells read by
// hand, and a bench with the settings every table scheme needs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "scheme_bench.h"
#include "tests/codes/reference.h"

namespace bbtcheck {

using u32 = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;

// True when the 528-byte sector at `s` is an NFC codeword: message =
// inverted bytes 0..518 and six zero bits, parity = inverted bytes
// 519..527, all as one LSB-first stream of 9-bit symbols, highest power
// first; every root alpha^1..alpha^8 gives zero.
inline bool NfcSectorValid(const std::uint8_t* s)
{
    std::vector<int> bits;
    for (int i = 0; i < 519; ++i)
        for (int b = 0; b < 8; ++b)
            bits.push_back(((~s[i]) >> b) & 1);
    for (int b = 0; b < 6; ++b)
        bits.push_back(0);
    for (int i = 519; i < 528; ++i)
        for (int b = 0; b < 8; ++b)
            bits.push_back(((~s[i]) >> b) & 1);
    ref::Field f(9, 0x211);
    for (int r = 1; r <= 8; ++r) {
        const std::uint32_t x = f.Alpha(r);
        std::uint32_t acc = 0;
        for (std::size_t k = 0; k < bits.size() / 9; ++k) {
            std::uint32_t v = 0;
            for (int b = 0; b < 9; ++b)
                v |= std::uint32_t(bits[9 * k + b]) << b;
            acc = f.Mul(acc, x) ^ v;
        }
        if (acc != 0)
            return false;
    }
    return true;
}

// Blocks whose two-bit cell reads 00, table byte i at offset(i).
template <class Offset>
std::set<u32> BadCells(const Bytes& page, u32 blocks, Offset offset)
{
    std::set<u32> bad;
    for (u32 b = 0; b < blocks; ++b)
        if (((page[offset(b / 4)] >> (2 * (b % 4))) & 3) == 0)
            bad.insert(b);
    return bad;
}

inline u32 NfcOffset(u32 i)
{
    return i + 16 * (i / 512);
}
inline u32 LinearOffset(u32 i)
{
    return i;
}

// The page a socket without bad blocks gets: 0xFF but for the sector-0
// header and its known check bytes.
inline Bytes NfcEmptyTable(bool main)
{
    Bytes p(2176, 0xFF);
    const std::uint8_t main_hdr[] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8,
                                     0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    const std::uint8_t mirr_hdr[] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8,
                                     0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
    std::memcpy(&p[512], main ? main_hdr : mirr_hdr, 16);
    return p;
}

struct Part {
    u32 start, end, length;
};

class TableBench : public testsupport::HostFixture {
protected:
    void SetParts(const std::vector<Part>& parts)
    {
        for (unsigned n = 1; n <= 16; ++n) {
            const Part p = n <= parts.size() ? parts[n - 1] : Part{~0u, ~0u, 0};
            const std::string base = "QMP Partition " + std::to_string(n);
            host->SetValue(base + " Start", p.start);
            host->SetValue(base + " End", p.end);
            host->SetValue(base + " Length", p.length);
        }
    }

    // Program-enabled blocks after Initialize, ascending.
    std::vector<u32> Enabled(u32 blocks) const
    {
        std::vector<u32> out;
        for (u32 b = 0; b < blocks; ++b)
            if (host->BlockEnableGet(1, b))
                out.push_back(b);
        return out;
    }

    bool LogHas(const std::string& text) const
    {
        const auto& log = host->EventLog();
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    static std::vector<u32> Range(u32 from, u32 to)
    {
        std::vector<u32> out;
        for (u32 b = from; b <= to; ++b)
            out.push_back(b);
        return out;
    }
    static std::vector<u32> Cat(std::vector<u32> a, const std::vector<u32>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

// A factory bad block whose mark pages carry 0x00 over the whole spare
// area, for schemes that judge several mark positions.
inline void SpareMarkedBad(testsupport::SchemeBench& bench, int dut, u32 block)
{
    const auto& g = bench.Geometry();
    Bytes page(bench.PageBytes(), 0xFF);
    std::fill(page.begin() + g.page_size * (g.dev_width / 8), page.end(), 0x00);
    for (u32 p = 0; p < 2; ++p)
        bench.Device(dut).Program(block, p, page.data(), bench.PageBytes());
}

// A small device for bench runs: 64 blocks of 4 pages, this device's page.
inline testsupport::SchemeGeometry Small(u32 blocks = 64)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.pages_per_blk = 4;
    return g;
}

}  // namespace bbtcheck
