// "Samsung GBBM2.2 For PIA File" on the scheme bench: six special blocks per
// socket, the "XSRPARTI" page, and the special pages on this device's
// 2048-byte pages with their 4-byte sector codes.
#include <gtest/gtest.h>

#include "gbbm2_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace g2t;

namespace {

constexpr u32 kPia = 77;

Bytes Le32s(std::initializer_list<u32> words)
{
    Bytes out;
    for (u32 w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(w >> (8 * i)));
    return out;
}

// UBA from 2, locked 2..399, unlocked 400..999, RBA 1000..1023: 998 user
// blocks, specials at logical 998..1003.
class Pia : public Gbbm2Test {
protected:
    void Areas()
    {
        SetAreas(400, 1000, 24, 2, false);
        // Byte offsets and lengths, 128 KiB blocks.
        SetPartition(1, 0x10, 0, 0, 0x40000);
        SetPartition(2, 0x20, 1, 0x40000, 0x100000);
        host->SetValue("Partition Table Format start size", 1);
    }
    Bytes Spare(const u8* sector)
    {
        Bytes ecc = RefPia(Bytes(sector, sector + 512));
        return Cat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, ecc, Ff(4)});
    }
};

TEST_F(Pia, SixSpecialBlocksAroundTheReplacements)
{
    Areas();
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kPia).failed());
    EXPECT_EQ(bench.Scheme()->m_blk_bad_max, 18u);
    for (u32 b : {100u, 600u, 1001u, 1023u})
        bench.SetFactoryBad(0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(bench.Scheme()->NumBlocksReadGet(), 1004u);

    const u32 expected[2][6] = {{1000, 1002, 1003, 1004, 1022, 1021}, {1000, 1001, 1002, 1003, 1023, 1022}};
    for (u32 k = 0; k < 6; ++k)
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ(bench.Translate(998 + k)[s], expected[s][k]) << k << " " << s;
    EXPECT_EQ(bench.Translate(98)[0], 1020u);
    EXPECT_EQ(bench.Translate(598)[0], 1005u);

    u32 phys[4] = {};
    const auto r = host->RunOperation([&] {
        bench.Scheme()->BlockNumTranslate(1004, phys);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);

    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto& dev = bench.Device(0);
    // UPCB#1 page 0: the control page naming UPCB#2 in sectors 0 and 1.
    const Bytes upcb = dev.Page(1003, 0);
    const Bytes ctl = Cat({Str("ULOCKPCH", 8), {0x01, 0x00, 0xEC, 0x03}, Bytes(8, 0), Ff(492)});
    EXPECT_EQ(Slice(upcb, 0, 512), ctl);
    EXPECT_EQ(Slice(upcb, 512, 512), ctl);
    EXPECT_TRUE(AllFf(upcb, 1024, 2048));
    EXPECT_EQ(Slice(upcb, 0x800, 16), Spare(ctl.data()));
    EXPECT_EQ(Slice(upcb, 0x810, 16), Spare(ctl.data()));
    EXPECT_TRUE(AllFf(upcb, 0x820));

    // Page 1: the UBMP {600, 1005 - 1000}; its header again in sectors 2
    // and 3, every chunk with the code of the full map sector.
    const Bytes map = dev.Page(1003, 1);
    EXPECT_EQ(Slice(map, 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x58, 0x02, 0x05, 0x00}));
    EXPECT_EQ(Slice(map, 0x400, 8), Cat({{0xFE, 0xFC, 0x01, 0x00}, Ff(4)}));
    for (u32 c = 0; c < 4; ++c)
        EXPECT_EQ(Slice(map, 0x800 + 16 * c, 16), Spare(map.data()));

    // LPCB#1 page 0: "LOCKPCHD" naming itself, "XSRPARTI" in sectors 2, 3.
    const Bytes lpcb = dev.Page(1022, 0);
    EXPECT_EQ(Slice(lpcb, 0, 12), Cat({Str("LOCKPCHD", 8), {0x01, 0x00, 0xFE, 0x03}}));
    const Bytes part = Slice(lpcb, 0x400, 512);
    EXPECT_EQ(Slice(part, 0, 48), Cat({Str("XSRPARTI", 8), Le32s({0x00011000, 2, 0x10, 0, 0, 2, 0x20, 1, 2, 8})}));
    EXPECT_TRUE(AllFf(part, 48));
    EXPECT_EQ(Slice(lpcb, 0x600, 512), part);
    EXPECT_EQ(Slice(lpcb, 0x800, 16), Spare(lpcb.data()));
    EXPECT_EQ(Slice(lpcb, 0x820, 16), Spare(part.data()));
    EXPECT_EQ(Slice(lpcb, 0x830, 16), Spare(part.data()));
    // LBMP {100, 1020 - 1000}.
    EXPECT_EQ(Slice(dev.Page(1022, 1), 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 100, 0, 20, 0}));

    // The blank twins and the pages behind the maps.
    for (u32 b : {1000u, 1002u, 1004u, 1021u})
        EXPECT_TRUE(AllFf(dev.Page(b, 0))) << b;
    EXPECT_TRUE(AllFf(dev.Page(1003, 2)));
    EXPECT_TRUE(AllFf(dev.Page(1022, 63)));
}

TEST_F(Pia, SmallestRbaHoldsOnlyTheSpecialBlocks)
{
    SetAreas(400, 1018, 6, 2, false);
    host->SetValue("Partition Table Format start size", 0);
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kPia).failed());
    EXPECT_EQ(bench.Scheme()->m_blk_bad_max, 0u);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(1016 + 5)[0], 1022u);

    SetAreas(400, 1019, 5, 2, false);
    testsupport::SchemeBench small(*host, ThisDevice());
    const auto r = small.Init(kPia);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
}

// Partition 2 has no length, partition 4 no start: three partitions are
// defined, and the page counts the first one plus partition 3.
TEST_F(Pia, PartitionCountFollowsTheDefinedAndPlacedPartitions)
{
    SetAreas(100, 236, 20, 4, false);
    SetPartition(1, 1, 0, 0, 10);
    SetPartition(2, 2, 0, 10, 0);
    SetPartition(3, 3, 0, 20, 5);
    host->SetValue("Partition 4 ID", 4);
    host->SetValue("Partition 4 Attribute", 4);
    host->SetValue("Partition Table Format start size", 0);
    testsupport::SchemeBench bench(*host, SmallPage8());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kPia).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Partition info number is 3 \n"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Last partition info = 3, ID =    3, Attribute =    0, Start =   14, "
                                             "m_Length =    5, \n"));
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // Small pages: LPCB#1 pages 2 and 3 hold the partition page, spare all
    // 0xFF (no fields for this kind).
    const Bytes part = bench.Device(0).Page(255, 2);
    EXPECT_EQ(Slice(part, 8, 40), Le32s({0x00011000, 2, 1, 0, 0, 10, 2, 0, 10, 0}));
    EXPECT_TRUE(AllFf(part, 48));
    EXPECT_EQ(Slice(bench.Device(0).Page(236 + 2, 0), 0, 8), Str("ULOCKPCH", 8));
    EXPECT_EQ(Slice(bench.Device(0).Page(238, 4), 0, 4), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
}

// 16-bit small pages: every special page repeats its first 512 bytes, with
// FE at spare bytes 5 and 21; pages 4 and up of the control blocks blank.
TEST_F(Pia, WideSmallPagesAreDoubled)
{
    SetAreas(100, 236, 20, 4, false);
    host->SetValue("Partition Table Format start size", 0);
    testsupport::SchemeBench bench(*host, SmallPage16());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kPia).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto& dev = bench.Device(0);
    const Bytes upcb = dev.Page(238, 0);
    EXPECT_EQ(Slice(upcb, 512, 512), Slice(upcb, 0, 512));
    EXPECT_EQ(Slice(upcb, 0, 12), Cat({Str("ULOCKPCH", 8), {0x01, 0x00, 239, 0x00}}));
    Bytes spare = Ff(32);
    spare[5] = spare[21] = 0xFE;
    EXPECT_EQ(Slice(upcb, 1024, 32), spare);
    EXPECT_TRUE(AllFf(dev.Page(238, 1)));
    EXPECT_EQ(Slice(dev.Page(238, 2), 0, 4), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
    EXPECT_TRUE(AllFf(dev.Page(238, 4)));
    const Bytes part = dev.Page(255, 1);
    EXPECT_EQ(Slice(part, 0, 8), Str("XSRPARTI", 8));
    EXPECT_EQ(Slice(part, 512, 8), Str("XSRPARTI", 8));
}

}  // namespace
