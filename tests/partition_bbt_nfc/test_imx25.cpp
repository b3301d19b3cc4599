// "Generic MPF NFC IMX25 BBT": four table blocks from the device end, both
// table blocks written blank but for page 0, and the read-back.
#include <gtest/gtest.h>

#include <cstring>

#include "bbt_check.h"

namespace {

using namespace bbtcheck;

constexpr u32 kId = 252;
const std::vector<Part> kParts = {{0, 19, 16}, {20, 63, 30}};

class Imx25 : public TableBench {};

TEST_F(Imx25, FourTableBlocksBelowEachSocketsBadTopBlocks)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    ASSERT_FALSE(bench.Init(kId).failed());
    EXPECT_EQ(Enabled(64), Cat(Range(0, 15), Range(60, 63)));
    for (u32 b : {61u, 62u, 63u})
        bench.SetFactoryBad(0, b);
    for (u32 b = 59; b <= 63; ++b)
        bench.SetFactoryBad(1, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(bench.Translate(63 - k)[0], 60 - k);
        EXPECT_EQ(bench.Translate(63 - k)[2], 63 - k);
    }
    // Five bad top blocks: the first table block five below, reported.
    EXPECT_EQ(bench.Translate(63)[1], 58u);
    ASSERT_FALSE(host->MisCompares().empty());
    for (const auto& mc : host->MisCompares()) {
        EXPECT_EQ(mc.dut_mask, 0x2);
        EXPECT_EQ(mc.address, 5u);
        EXPECT_EQ(mc.data, 0x4444);
    }
    EXPECT_TRUE(LogHas("Too many bad (5) blocks in part 1 on DUT3"));
}

TEST_F(Imx25, ATwoBlockTablePartitionFailsEverySocket)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts({{0, 19, 16}, {62, 63, 2}});
    ASSERT_FALSE(bench.Init(kId).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    std::set<int> duts;
    for (const auto& mc : host->MisCompares()) {
        EXPECT_EQ(mc.data, 0x4444);
        duts.insert(mc.dut_mask);
    }
    EXPECT_EQ(duts, (std::set<int>{1, 2, 4, 8}));
}

TEST_F(Imx25, TableBlocksAreBlankButForTheTablePageAndReadBack)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    ASSERT_FALSE(bench.Init(kId).failed());
    EXPECT_EQ(bench.Scheme()->GetNumBlocksPreProg(), 2);
    bench.SetFactoryBad(3, 7);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_EQ(bench.Device(0).Page(63, 0), NfcEmptyTable(true));
    EXPECT_EQ(bench.Device(0).Page(62, 0), NfcEmptyTable(false));
    EXPECT_EQ(bench.Device(0).Page(63, 1), Bytes(2176, 0xFF));
    EXPECT_EQ(bench.Device(0).Page(62, 3), Bytes(2176, 0xFF));
    const Bytes p = bench.Device(3).Page(63, 0);
    EXPECT_EQ(BadCells(p, 64, NfcOffset), (std::set<u32>{7}));
    EXPECT_TRUE(NfcSectorValid(p.data()));
    EXPECT_TRUE(std::all_of(p.begin() + 528 + 519, p.begin() + 1056, [](std::uint8_t v) { return v == 0xFF; }));

    bench.Device(3).Erase(7);
    host->SetValue("bad block detection", 1);
    ASSERT_FALSE(bench.InitFromSettings().failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[7], 0x8);
    EXPECT_EQ(std::count_if(bench.BadBlockBytes().begin(), bench.BadBlockBytes().end(),
                            [](std::uint8_t v) { return v != 0; }),
              1);
    EXPECT_TRUE(host->MisCompares().empty());
}

TEST_F(Imx25, PartitionLengthTextAndMarkTemplate)
{
    {
        testsupport::SchemeBench bench(*host, Small());
        SetParts({{0, 9, 11}});
        auto r = bench.Init(kId);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->text, "Partition length exceeds part size.");
    }
    testsupport::SchemeBench bench(*host, Small());
    SetParts(kParts);
    host->SetValue("Bad Block Marker Offset", 7);
    ASSERT_FALSE(bench.Init(kId).failed());
    const std::uint16_t* t = bench.Scheme()->GetSpecialBBmark();
    for (u32 k = 0; k < 63; ++k)
        EXPECT_EQ(t[k], (k == 0 || k == 7) ? BBMARK_LOW_GOOD : BBMARK_IGNORE) << k;
    EXPECT_EQ(t[63], BBMARK_END);
}

}  // namespace
