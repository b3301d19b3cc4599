// "Multi-Partition w NFC an BBT": forward maps in every partition and the
// socket's table page in page 0 of every block of the last partition.
#include <gtest/gtest.h>

#include <cstring>

#include "bbt_check.h"

namespace {

using namespace bbtcheck;

constexpr u32 kId = 160;

class LinBbt : public TableBench {};

TEST_F(LinBbt, TablePageInEveryBlockOfTheLastPartition)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts({{0, 39, 30}, {50, 63, 10}});
    ASSERT_FALSE(bench.Init(kId).failed());
    EXPECT_EQ(Enabled(64), Cat(Range(0, 29), Range(50, 59)));
    for (u32 b : {1u, 5u, 6u, 10u})
        SpareMarkedBad(bench, 0, b);
    SpareMarkedBad(bench, 1, 52);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    // DUT 1: bytes 0 (bits 2-3), 1 (bits 2-3 and 4-5) and 2 (bits 4-5).
    const Bytes p = bench.Device(0).Page(50, 0);
    EXPECT_EQ(p[0], 0xF3);
    EXPECT_EQ(p[1], 0xC3);
    EXPECT_EQ(p[2], 0xCF);
    EXPECT_EQ(std::memcmp(&p[512], "Bbt0\x01\xFF\xFF", 7), 0);
    EXPECT_TRUE(NfcSectorValid(p.data()));
    Bytes rest(p.begin() + 528, p.end());
    EXPECT_EQ(rest, Bytes(2176 - 528, 0xFF));
    // Every block of the partition carries it; DUT 2's skips its bad 52.
    for (u32 logical = 50; logical < 60; ++logical) {
        const u32 phys = bench.Translate(logical)[1];
        EXPECT_EQ(phys, logical < 52 ? logical : logical + 1);
        const Bytes q = bench.Device(1).Page(phys, 0);
        EXPECT_EQ(BadCells(q, 64, LinearOffset), (std::set<u32>{52})) << logical;
        Bytes img(2176);
        bench.PatternPage(logical, 1, img.data());
        EXPECT_EQ(bench.Device(1).Page(phys, 1), img);
    }
    // The first partition holds the image on page 0 too.
    Bytes img(2176);
    bench.PatternPage(0, 0, img.data());
    EXPECT_EQ(bench.Device(1).Page(0, 0), img);
    // Outside every partition nothing translates.
    std::array<u32, 4> phys{};
    auto r = host->RunOperation([&] {
        bench.Scheme()->BlockNumTranslate(45, phys.data());
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
}

TEST_F(LinBbt, OnlyOnePartitionMeansNoTable)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts({{0, 63, 60}});
    ASSERT_FALSE(bench.Init(kId).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    Bytes img(2176);
    bench.PatternPage(59, 0, img.data());
    EXPECT_EQ(bench.Device(2).Page(59, 0), img);
}

TEST_F(LinBbt, TooManyBadBlocksReportsTheSocket)
{
    testsupport::SchemeGeometry g = Small();
    g.blk_bad_max = 2;
    testsupport::SchemeBench bench(*host, g);
    bench.SetActiveDuts(0xF);
    SetParts({{0, 39, 30}, {50, 63, 10}});
    ASSERT_FALSE(bench.Init(kId).failed());
    for (u32 b : {1u, 2u, 3u})
        SpareMarkedBad(bench, 2, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LogHas("Found too many bad blocks: 3, on DUT2, max allowed is 2 \n"));
    const auto& mc = host->MisCompares();
    ASSERT_FALSE(mc.empty());
    EXPECT_EQ(mc.back().dut_mask, 0x4);
    EXPECT_EQ(mc.back().data, 1u);
}

}  // namespace
