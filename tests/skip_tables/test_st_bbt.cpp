// "ST Skip Bad Blocks" on a test-only 2048 + 64-byte device: the U-Boot
// main and mirror tables in the top good blocks, their signature pages,
// the BCH-coded bitmap page, and the read-back at the next power-up.
#include <cstring>

#include "bbm/schemes/skip_tables/BBMgr_ST_SKIP_BBT.h"
#include "bbm/schemes/skip_tables/sg_bch.h"
#include "skiptab_check.h"

namespace {

using namespace skiptab_test;

// Scheme 285 keeps its tables at the top logical blocks, found by counting good blocks down from
// the device end, while data blocks skip bad ones upwards from block 0.
class StBbt : public Bench {};

TEST_F(StBbt, SignaturePages)
{
    Bytes main(2112), mirror(2112);
    BBMgr_ST_SKIP_BBT::BuildSignaturePage(main.data(), 2112, true);
    BBMgr_ST_SKIP_BBT::BuildSignaturePage(mirror.data(), 2112, false);
    EXPECT_EQ(0, std::memcmp(main.data(), "Bbt0\x01\xFF\xFF\xFF", 8));
    EXPECT_EQ(0, std::memcmp(mirror.data(), "1tbB\x01\xFF\xFF\xFF", 8));
    EXPECT_EQ(0, std::memcmp(&main[8], "\x10\x10\x10\x10\x10\x10\x10\x10\x20\x20\x20\x20", 12));
    // The text has 38 characters; the 39th byte compared is its terminating zero at offset 58, so
    // 59 is the first byte left at 0xFF.
    EXPECT_EQ(0, std::memcmp(&main[20], "STMicroelectronics U-Boot (stm24_0120)", 39));
    EXPECT_EQ(main[59], 0xFF);
    // The page is two units of 1024 data bytes, each followed by 32 code bytes: the first code
    // fills 1024 to 1055, the second 2080 to 2111. The tags differ between main and mirror, hence
    // so does the first code.
    EXPECT_EQ(main[1055], 0x59);
    EXPECT_EQ(mirror[1055], 0x05);
    EXPECT_EQ(main[2111], 0x30);
    EXPECT_EQ(main[2080], 0x4E);  // code of 1024 bytes of 0xFF
    for (u32 i = 1056; i < 2080; ++i)
        ASSERT_EQ(main[i], 0xFF);
}

TEST_F(StBbt, TablesProgrammedInTheTopGoodBlocks)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(285).failed());
    auto* s = static_cast<BBMgr_ST_SKIP_BBT*>(bench.Scheme());
    // Of 64 blocks, 62 are logical: data in 0 to 59, the mirror in 60 and the main table in 61.
    // The other two make room for bad blocks.
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 62u);
    EXPECT_EQ(s->MirrorLogBlock(), 60u);
    EXPECT_EQ(s->MainLogBlock(), 61u);
    bench.SetFactoryBad(0, 63);
    bench.SetFactoryBad(0, 61);
    bench.SetFactoryBad(1, 62);
    bench.SetFactoryBad(2, 6);
    ASSERT_FALSE(bench.PowerUp().failed());
    // The main table takes the highest good block and the mirror the next one down. DUT 0 has lost
    // 63 and 61, so they land in 62 and 60; DUT 1 has lost 62 and uses 63 and 61.
    EXPECT_EQ(bench.Translate(61), (Phys{62, 63, 63, 63}));
    EXPECT_EQ(bench.Translate(60), (Phys{60, 61, 62, 62}));
    EXPECT_EQ(bench.Translate(6), (Phys{6, 6, 7, 6}));
    bench.SetPatternImage(62);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_TRUE(LogHas("PreProgram (BB-table) Block # 63 "));

    Bytes sig(2112);
    BBMgr_ST_SKIP_BBT::BuildSignaturePage(sig.data(), 2112, true);
    // In a table block the bitmap is page 0 and the signature page 3, the last; pages 1 and 2 stay
    // erased.
    EXPECT_EQ(bench.Device(0).Page(62, 3), sig);
    BBMgr_ST_SKIP_BBT::BuildSignaturePage(sig.data(), 2112, false);
    EXPECT_EQ(bench.Device(0).Page(60, 3), sig);
    for (u32 p : {1u, 2u})
        EXPECT_FALSE(bench.Device(0).Programmed(62, p));
    const Bytes t = bench.Device(2).Page(63, 0);
    EXPECT_EQ(BadCells(t.data(), 64), (std::set<u32>{6}));
    Bytes code(32);
    sgbch::Encode1k(t.data(), code.data());
    EXPECT_EQ(Bytes(t.begin() + 1024, t.begin() + 1056), code);
    EXPECT_EQ(BadCells(bench.Device(0).Page(62, 0).data(), 64), (std::set<u32>{61, 63}));
}

TEST_F(StBbt, ThreeBadBlocksAtTheTopDropTheSocket)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(285).failed());
    bench.SetFactoryBad(3, 63);
    bench.SetFactoryBad(3, 62);
    bench.SetFactoryBad(3, 60);
    ASSERT_FALSE(bench.PowerUp().failed());
    // Both tables must fit in blocks 60 to 63, and here only 61 is good. Two bad blocks there are
    // still accepted, as DUT 0 shows in the test above.
    EXPECT_TRUE(LogHas("Can't find the block for bad block table in the last 4 blocks on SKT 1. \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x8);
}

TEST_F(StBbt, TablesReadBack)
{
    host->SetValue("bad block detection", 2);
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(285).failed());
    bench.SetFactoryBad(0, 9);
    bench.SetFactoryBad(1, 12);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(62);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // Erased data blocks: the bad blocks are known from the tables alone.
    for (int d = 0; d < 2; ++d)
        for (u32 b = 0; b < 60; ++b)
            bench.Device(d).Erase(b);
    // Erasing has removed the factory marks of blocks 9 and 12, while the tables in blocks 60 to
    // 63 were left alone.
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[9], 0x1);
    EXPECT_EQ(bench.BadBlockBytes()[12], 0x2);
    // A new device among re-programmed ones: the scan of the factory marks
    // decides, and the re-programmed one is reported.
    for (u32 b = 0; b < 64; ++b)
        bench.Device(1).Erase(b);
    host->ClearLogs();
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LogHas("BYTE 1 will to disable re-program ones\n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x1);
    // DUT 0 lost its mark on block 9 in the erase, so the scan that now replaces the table no
    // longer finds it.
    EXPECT_EQ(bench.BadBlockBytes()[9], 0x0);
}

}  // namespace
