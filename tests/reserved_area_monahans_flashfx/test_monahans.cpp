// The Monahans relocation-table family on the scheme bench (64-byte spare
// areas): replacements, the table page per socket, its spare-area codes,
// the variants' settings and refusals, and the plain skip of 192.
#include <gtest/gtest.h>

#include "bbm/schemes/reserved_area/Monahans_BCH.h"
#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"
#include "reserved_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace reserved_tests;

namespace {

class Monahans : public RaTest {};

// The last page of a 64-page block.
constexpr u32 kTablePage = 63;

TEST_F(Monahans, TableOfRelocationsInTheLastPageOfBlockZero)
{
    Set("MON: Number of Reserved blocks", 16);
    testsupport::SchemeBench bench(*host, Spare64());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(108).failed());
    bench.SetFactoryBad(0, 5);
    bench.SetFactoryBad(0, 1023);
    ASSERT_FALSE(bench.PowerUp().failed());
    // 1024 blocks less 16 reserved ones. The reserve is 1008-1023, and the loop below checks that
    // none of it is enabled.
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1008u);
    // 1023 would be first in line but is bad itself, so block 5 gets the next one down.
    EXPECT_EQ(bench.Translate(5), (Phys{1022, 5, 5, 5}));
    EXPECT_EQ(bench.Translate(6), (Phys{6, 6, 6, 6}));
    for (u32 b = 1008; b < 1024; ++b)
        EXPECT_FALSE(host->BlockEnabled(1, b));

    bench.SetPatternImage(8);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes t0 = bench.Device(0).Page(0, kTablePage);
    // After "NR" and a 16-bit count come pairs of bad block and replacement, low byte first: 5 to
    // 0x03FE (1022), and 1023 with 0xFFFF, as a bad reserved block gets no replacement.
    EXPECT_EQ(Slice(t0, 0, 12), (Bytes{'N', 'R', 2, 0, 5, 0, 0xFE, 3, 0xFF, 3, 0xFF, 0xFF}));
    // The table has room for all 16 entries, 4 + 4 x 16 = 68 bytes, and the unused ones are 0xFF.
    EXPECT_TRUE(AllFf(t0, 12, 68));
    // From 4 + 4R on the page is the image's, main and spare.
    Bytes image(bench.PageBytes());
    bench.PatternPage(0, kTablePage, image.data());
    EXPECT_EQ(Slice(t0, 68, t0.size() - 68), Slice(image, 68, image.size() - 68));
    // A clean socket still gets its own (empty) table.
    const Bytes t1 = bench.Device(1).Page(0, kTablePage);
    EXPECT_EQ(Slice(t1, 0, 4), (Bytes{'N', 'R', 0, 0}));
    // The pages below the table and the other blocks are the image's.
    EXPECT_EQ(bench.Device(0).Page(0, 40), [&] {
        Bytes p(bench.PageBytes());
        bench.PatternPage(0, 40, p.data());
        return p;
    }());
    // The relocated block 5 was really written to its replacement.
    EXPECT_TRUE(bench.Device(0).Programmed(1022, 0));
}

TEST_F(Monahans, SpareCodesAndForcedEmptyPages)
{
    // With no reserved blocks the table is down to its four leading bytes, and the page is still
    // written.
    Set("MON: Number of Reserved blocks", 0);
    Set("Spare area", 1);
    Set("MON: Force filling FF to reserved bad block tables", 1);
    testsupport::SchemeBench bench(*host, Spare64());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(108).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(2);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes t = bench.Device(2).Page(0, kTablePage);
    EXPECT_EQ(Slice(t, 0, 4), (Bytes{'N', 'R', 0, 0}));
    // With "Spare area" set, each 512-byte sector has a six-byte code from spare byte 40 on, 24
    // bytes in all, up to the end of the 64-byte spare area.
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(Slice(t, 2048 + 40 + 6 * k, 6), RefMonahans6(&t[512 * k], 1)) << k;
    // The forced filling leaves pages 40-62 below the table unprogrammed. Page 39 is the last one
    // that still takes image data.
    for (u32 p = 40; p < 63; ++p)
        EXPECT_FALSE(bench.Device(2).Programmed(0, p)) << p;
    EXPECT_TRUE(bench.Device(2).Programmed(0, 39));
}

TEST_F(Monahans, SixteenBitTablePageIsPairExchanged)
{
    Set("MON: Number of Reserved blocks", 16);
    Set("Spare area", 1);
    testsupport::SchemeBench bench(*host, Spare64(16));
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(108).failed());
    bench.SetFactoryBad(3, 7);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(1);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes stored = bench.Device(3).Page(0, kTablePage);
    const Bytes layout = Unswap(stored);
    // Unswap() brings the stored page back to the 8-bit layout, where block 7 goes to 0x03FF, the
    // top block 1023.
    EXPECT_EQ(Slice(layout, 0, 8), (Bytes{'N', 'R', 1, 0, 7, 0, 0xFF, 3}));
    // The code is computed over the stored sector as bus words and kept at
    // its 8-bit-layout place.
    EXPECT_EQ(Slice(layout, 2048 + 40, 6), RefMonahans6(&stored[0], 2));
}

TEST_F(Monahans, SocketWithMoreBadBlocksThanTheReserveIsReported)
{
    Set("MON: Number of Reserved blocks", 1);
    testsupport::SchemeBench bench(*host, Spare64());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(108).failed());
    // One bad block fits the reserve of one and two do not. Both sockets are in the same run, so
    // the limit is checked from both sides.
    bench.SetFactoryBad(1, 10);
    bench.SetFactoryBad(2, 10);
    bench.SetFactoryBad(2, 11);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Found too many bad blocks: 2, on DUT2, max allowed is 1 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    // Bit 2 is the third socket, which the log calls DUT2 as it numbers the sockets from the other
    // end.
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
    // The refused socket gets no relocation at all: its block 10 stays at 10, while the second
    // socket moves it to 1023.
    EXPECT_EQ(bench.Translate(10), (Phys{10, 1023, 10, 10}));
}

TEST_F(Monahans, SettingErrors)
{
    // The table needs 4 + 4R bytes. With R = 511 that is 2048, the whole main area, and this is
    // already refused. The two 1025 cases are one past the 1024 blocks of the device. Each refusal
    // must carry code 553.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, u32>> settings;
        testsupport::SchemeGeometry geo;
        const char* text;
    } cases[] = {
        {"missing R", {}, Spare64(), "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"R over D",
         {{"MON: Number of Reserved blocks", 1025}},
         Spare64(),
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"table over the main area",
         {{"MON: Number of Reserved blocks", 511}},
         Spare64(),
         "No Enough space for the BB table\n"},
        {"128-byte spare",
         {{"MON: Number of Reserved blocks", 16}},
         testsupport::SchemeGeometry{},
         "Only Large page devices supportted by this BBM now"},
        {"reserve end beyond the device",
         {{"MON: Number of Reserved blocks", 16}, {"MON: Next Block of Reserved Area", 1025}},
         Spare64(),
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
    };
    for (const Case& c : cases) {
        // Settings of the previous case must not remain, above all not in a case that relies on
        // one being absent.
        SetUp();
        for (auto [n, v] : c.settings)
            Set(n, v);
        testsupport::SchemeBench bench(*host, c.geo);
        bench.SetActiveDuts(0xF);
        const auto r = bench.Init(108);
        EXPECT_EQ(ErrorText(r), c.text) << c.what;
        if (r.failed()) {
            EXPECT_EQ(r.error->code, 553u) << c.what;
        }
    }
}

TEST_F(Monahans, AtmelCodeAndByteSwapOption)
{
    for (u32 swap : {0u, 1u}) {
        SetUp();
        Set("MON: Number of Reserved blocks", 4);
        Set("Spare area", 1);
        Set("ECC Byte Swap Enable", swap);
        testsupport::SchemeBench bench(*host, Spare64(16));
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(201).failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        bench.SetPatternImage(1);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        const Bytes stored = bench.Device(0).Page(0, kTablePage);
        Bytes code(6);
        // The code is computed over the sector as stored, for both values of the option; just the
        // place it is kept in changes.
        ECC_Monahans_2_3BByte(&stored[0], code.data());
        // With the option on, the code bytes stand in plain order on the device. With it off, they
        // are pair-exchanged like the rest of the page and have to be unswapped before the
        // comparison.
        const Bytes place = swap ? stored : Unswap(stored);
        EXPECT_EQ(Slice(place, 2048 + 40, 6), code) << swap;
    }
}

TEST_F(Monahans, InternalEccVariants)
{
    Set("MON: Number of Reserved blocks", 4);
    Set("Spare area", 1);
    {
        testsupport::SchemeBench bench(*host, Spare64());
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(230).failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(bench.Scheme()->QueryExpOnChipECCState(0), 15);
        bench.SetPatternImage(1);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        const Bytes t = bench.Device(0).Page(0, kTablePage);
        // The second half of each 16-byte spare group is left at 0xFF although "Spare area" is
        // set: this variant writes no code of its own there.
        for (u32 k = 0; k < 4; ++k)
            EXPECT_TRUE(AllFf(t, 2048 + 16 * k + 8, 2048 + 16 * k + 16)) << k;
    }
    for (u32 blocks : {4u, 0u}) {
        SetUp();
        Set("MON: Number of Reserved blocks", 4);
        Set("Spare area", 1);
        Set("OMAP ECC Block Cnt", blocks);
        testsupport::SchemeBench bench(*host, Spare64());
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(233).failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        // A count of 4 covers blocks 0-3, so block 3 answers 0 and block 4 answers 15. With a
        // count of 0, block 3 answers 15 as well.
        EXPECT_EQ(bench.Scheme()->QueryExpOnChipECCState(3), blocks ? 0 : 15);
        EXPECT_EQ(bench.Scheme()->QueryExpOnChipECCState(4), 15);
        bench.SetPatternImage(1);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        const Bytes t = bench.Device(0).Page(0, kTablePage);
        // The table is in block 0. Inside the counted blocks it carries the six-byte codes at 40;
        // with a count of 0 the code bytes stay 0xFF.
        if (blocks)
            EXPECT_EQ(Slice(t, 2048 + 40, 6), RefMonahans6(&t[0], 1));
        else
            EXPECT_TRUE(AllFf(t, 2048 + 8, 2048 + 16));
    }
}

// The boot-ROM code sits reversed at spare 32..61.
Bytes ReversedBootRomCode(const Bytes& page)
{
    Bytes code(30);
    CalBootRomEcc(page.data(), code.data());
    // CalBootRomEcc fills 30 bytes from the page's main data, and the reverse iterators turn them
    // into the order of the spare area.
    return Bytes(code.rbegin(), code.rend());
}

TEST_F(Monahans, BchVariantCodesTheEightBitLayout)
{
    Set("MON: Number of Reserved blocks", 4);
    Set("Spare area", 1);
    testsupport::SchemeBench bench(*host, Spare64(16));
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(248).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(1);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // The page is unswapped before the code is computed, unlike in schemes 108 and 201, where the
    // reference runs over the stored bytes.
    const Bytes layout = Unswap(bench.Device(0).Page(0, kTablePage));
    EXPECT_EQ(Slice(layout, 2048 + 32, 30), ReversedBootRomCode(layout));
}

TEST_F(Monahans, BootRomReserveFromTheStartUpward)
{
    Set("RBA area: Number of blocks", 20);
    // Direction 0 hands out replacements from the start of the reserve. With 20 blocks that is
    // 1004, which is bad here, so block 7 goes to 1005.
    Set("Reserved block direction", 0);
    testsupport::SchemeBench bench(*host, Spare64());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(225).failed());
    bench.SetFactoryBad(0, 7);
    bench.SetFactoryBad(0, 1004);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(7)[0], 1005u);
    bench.SetPatternImage(1);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes t = bench.Device(0).Page(0, kTablePage);
    // 0x03ED is 1005, the replacement of 7. Block 1004 (0x03EC) is itself in the reserve and is
    // listed with 0xFFFF.
    EXPECT_EQ(Slice(t, 0, 12), (Bytes{'N', 'R', 2, 0, 7, 0, 0xED, 3, 0xEC, 3, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(t, 2048 + 32, 30), ReversedBootRomCode(t));
    // No page below the table is left out.
    EXPECT_TRUE(bench.Device(0).Programmed(0, 50));
}

TEST_F(Monahans, BootRomRefusesATableLargerThanThePage)
{
    // 600 entries would need 4 + 4 x 600 = 2404 bytes, more than the 2048 of the main area. Here
    // the setting itself is named as out of range.
    Set("RBA area: Number of blocks", 600);
    testsupport::SchemeBench bench(*host, Spare64());
    bench.SetActiveDuts(0xF);
    EXPECT_EQ(ErrorText(bench.Init(225)), "the value of 'RBA area: Number of blocks' is over range!");
}

TEST_F(Monahans, ReserveBbtNeedsBlock4015Good)
{
    Set("MON: Number of Reserved blocks", 20);
    testsupport::SchemeGeometry g = Spare64();
    // The scheme looks at block 4015, so the device must be larger than the usual 1024 blocks.
    g.dev_blocks = g.img_blocks = 4096;
    testsupport::SchemeBench bench(*host, g);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(286).failed());
    // Block 4015 lies below the reserve of 4076-4095. One bad block would fit there, so the report
    // comes from this block alone. Power-up still passes.
    bench.SetFactoryBad(1, 4015);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Block 4015 is bad on Skt3 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    // Every socket still gets its table.
    bench.SetPatternImage(1);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // 0x0FAF is 4015 and 0x0FFF is 4095: the reported socket has its block relocated like any
    // other bad block.
    EXPECT_EQ(Slice(bench.Device(1).Page(0, kTablePage), 0, 8), (Bytes{'N', 'R', 1, 0, 0xAF, 0x0F, 0xFF, 0x0F}));
}

TEST_F(Monahans, SkipWithMonahansEccIsThePlainSkip)
{
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(192).failed());
    bench.SetFactoryBad(0, 3);
    bench.SetFactoryBad(0, 4);
    ASSERT_FALSE(bench.PowerUp().failed());
    // Two bad blocks in a row are both skipped, so logical 3 moves to 5 on the first socket and
    // later blocks shift along, instead of going to a reserve at the top.
    EXPECT_EQ(bench.Translate(3), (Phys{5, 3, 3, 3}));
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1004u);
}

}  // namespace
