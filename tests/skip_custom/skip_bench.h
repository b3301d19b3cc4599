// Shared pieces of the skip-derived scheme tests: a fixture with a fresh
// simulated host, a bench built on it, and byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "scheme_bench.h"

namespace skiptest {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;
using Phys = std::array<u32, 4>;

class SkipFixture : public testsupport::HostFixture {
protected:
    // The scheme goes before the board services are reset.
    void TearDown() override
    {
        bench.reset();
        testsupport::HostFixture::TearDown();
    }
    // A bench for an image of `img_blocks` blocks on the given geometry;
    // the host holds the first `pattern_blocks` of them (all when 0).
    testsupport::SchemeBench& Bench(u32 img_blocks, testsupport::SchemeGeometry g = {}, u32 pattern_blocks = 0)
    {
        g.img_blocks = img_blocks;
        bench = std::make_unique<testsupport::SchemeBench>(*host, g);
        bench->SetActiveDuts(0xF);
        bench->SetPatternImage(pattern_blocks ? pattern_blocks : img_blocks);
        return *bench;
    }
    // Init, power-up and program of the whole image (a window of
    // `window_blocks` logical blocks when given, for schemes with blocks
    // beyond the image), each expected to pass.
    void Run(u32 id, u32 window_blocks = 0)
    {
        auto r = bench->Init(id);
        ASSERT_FALSE(r.failed()) << r.error->text;
        r = bench->PowerUp();
        ASSERT_FALSE(r.failed()) << r.error->text;
        ImagePageInfo w = bench->WholeImage();
        if (window_blocks)
            w.num_sectors = window_blocks;
        r = bench->Program(w);
        ASSERT_FALSE(r.failed()) << r.error->text;
    }
    Bytes DevPage(int dut, u32 block, u32 page) { return bench->Device(dut).Page(block, page); }
    int Reports(u8 mask) const
    {
        int n = 0;
        for (const auto& c : host->MisCompares())
            n += c.dut_mask == mask;
        return n;
    }

    std::unique_ptr<testsupport::SchemeBench> bench;
};

inline Bytes Slice(const Bytes& b, std::size_t at, std::size_t n)
{
    return Bytes(b.begin() + at, b.begin() + at + n);
}
inline bool AllFF(const Bytes& b, std::size_t from, std::size_t to)
{
    return std::all_of(b.begin() + from, b.begin() + to, [](u8 v) { return v == 0xFF; });
}

}  // namespace skiptest
