// The 1000-logical-block zone skip schemes (21 and 54).
#include <gtest/gtest.h>

#include "reserved_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace reserved_tests;

namespace {

// Checks a mapping that treats each 1,024 physical blocks as a zone with its own bad-block
// skipping, so a shift in one zone does not reach the next. Each test sets up a host and a bench,
// runs Init, marks bad blocks, then calls PowerUp and looks at Translate or the logged errors.
// Where a test needs a second host state it calls SetUp again before making the next bench.
class ZoneSkip : public RaTest {};

testsupport::SchemeGeometry TwoZones()
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 2048;
    g.blk_bad_max = 40;
    return g;
}

TEST_F(ZoneSkip, ZonesStartAfreshAtTheirFirstBlock)
{
    struct Case {
        u32 id;
        // Scheme 21 gives zone 0 one logical block more than scheme 54: 1001 + 1000 = 2001 against
        // 2 x 1000. Zone 1 therefore starts at logical 1001 or 1000, both mapped to physical 1024.
        u32 blocks;
        std::vector<std::pair<u32, u32>> map;
    } cases[] = {
        {21, 2001, {{0, 0}, {1000, 1000}, {1001, 1024}, {2000, 2023}}},
        {54, 2000, {{999, 999}, {1000, 1024}, {1999, 2023}}},
    };
    for (const Case& c : cases) {
        SetUp();
        testsupport::SchemeBench bench(*host, TwoZones());
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(c.id).failed());
        bench.SetFactoryBad(1, 1030);
        bench.SetFactoryBad(1, 500);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), c.blocks);
        for (auto [l, p] : c.map)
            EXPECT_EQ(bench.Translate(l)[0], p) << c.id << " " << l;
        // Bad block 1030 of DUT 2 moves the zone-1 blocks from there on only.
        const u32 l = c.id == 21 ? 1007 : 1006;
        // Physical 1030 is the seventh block of zone 1, hence logical 1001 + 6 or 1000 + 6. DUT 2
        // moves by one block, not two, because bad block 500 belongs to zone 0.
        EXPECT_EQ(bench.Translate(l), (Phys{1030, 1031, 1030, 1030})) << c.id;
    }
}

TEST_F(ZoneSkip, FirstSchemeLimitsEachZone)
{
    testsupport::SchemeBench bench(*host, TwoZones());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(21).failed());
    // 23 bad blocks are below the device maximum of 40 but over what one zone may have; the 22 on
    // the next device are still accepted.
    for (u32 b = 0; b < 23; ++b)
        bench.SetFactoryBad(2, 1100 + b);
    for (u32 b = 0; b < 22; ++b)
        bench.SetFactoryBad(3, 1100 + b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Too many bad blocks in DUT3 (Zone 1: 23 blks)"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    // Bit 2 is the third device alone, so the one with 22 bad blocks did not fail.
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
}

TEST_F(ZoneSkip, SmallDevicesAndTheMarkOffsetOption)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 1000;
    for (u32 id : {21u, 54u}) {
        SetUp();
        testsupport::SchemeBench bench(*host, g);
        bench.SetActiveDuts(0xF);
        EXPECT_EQ(ErrorText(bench.Init(id)), "Device does not contain the correct number of blocks for this method");
    }
    SetUp();
    Set("Bad Block Marker Offset", 1);
    {
        testsupport::SchemeBench bench(*host);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(21).failed());
        EXPECT_EQ(bench.MarkOffset(), 53u);
    }
    SetUp();
    Set("Bad Block Marker Offset", 1);
    testsupport::SchemeBench bench(*host, SmallPage());
    // The offset setting accepted above on the default geometry is refused on small pages.
    bench.SetActiveDuts(0xF);
    EXPECT_EQ(ErrorText(bench.Init(21)), "Invalid setting for \"BB Marker Offset\"");
}

}  // namespace
