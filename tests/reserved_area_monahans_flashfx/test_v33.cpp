// The "dBBM5.00" header schemes (FlashFX Pro 3.3, its BCM5892 variant and
// FlashFX Tera) on the scheme bench: header blocks, replacements, header
// fields and CRC, and the header pages' spare areas.
#include <gtest/gtest.h>

#include "bbm/schemes/reserved_area/BBMgr_Datalight_v33.h"
#include "reserved_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace reserved_tests;

namespace {

// Takes schemes 206, 208 and 263 through one order of calls: settings on the host, Init, factory
// bad blocks, PowerUp, Program, then raw pages read from the device and decoded by byte offset.
// Init is where a missing or out-of-range setting shows up, and the bad blocks go in before
// PowerUp because the placement of headers and replacements depends on them. Checksums and spare
// codes are computed again here from the page read back, while table entries are compared with
// literal values.
class V33 : public RaTest {};

TEST_F(V33, FreshDeviceHeader)
{
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(206).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1024u);
    // The program range stays at all 1,024 blocks because the headers sit at its very end. A
    // reserved block that holds no header, such as 1000, is switched off individually instead.
    EXPECT_FALSE(host->BlockEnabled(1, 1000));
    EXPECT_TRUE(host->BlockEnabled(1, 1022));
    EXPECT_EQ(bench.Translate(1022), (Phys{1022, 1022, 1022, 1022}));
    PatternWindow w(bench, 1022, 1);
    ASSERT_FALSE(bench.Program(w.info).failed());
    const Bytes p = bench.Device(0).Page(1022, 0);
    // 48 fixed bytes plus 26 table entries of 4 bytes: 48 + 104 = 152.
    const u32 H = 152;
    EXPECT_EQ(Slice(p, 0, 8), (Bytes{'d', 'B', 'B', 'M', '5', '.', '0', '0'}));
    EXPECT_EQ(Le32(p, 12), 12u);
    EXPECT_EQ(Slice(p, 16, 4), (Bytes{0x40, 0x00, 0x0B, 0x00}));
    EXPECT_EQ(Le16(p, 20), 26u);
    // The reserved area takes the top 26 blocks, so 1024 - 26 = 998 blocks lie below it.
    EXPECT_EQ(Le32(p, 24), 998u);
    EXPECT_EQ(Le32(p, 28), 26u);
    EXPECT_EQ(Le32(p, 32), 1u);
    // The copy in block 1022 names the other header block, 1023.
    EXPECT_EQ(Le32(p, 36), 1023u);
    EXPECT_EQ(Le32(p, 40), 0u);
    // Entry k sits at offset 44 + 4k and stands for block 1024 - k. A header block is entered as
    // 0x10000000 plus its own number, so 1023 (0x3FF) gives 0x100003FF at k = 1.
    EXPECT_EQ(Le32(p, 48), 0x100003FFu);
    EXPECT_EQ(Le32(p, 52), 0x100003FEu);
    // Unused reserved blocks stay all ones. The last entry, k = 26, starts at 148 and ends exactly
    // at H.
    for (u32 k = 3; k <= 26; ++k)
        EXPECT_EQ(Le32(p, 44 + 4 * k), 0xFFFFFFFFu) << k;
    Bytes crc_in = Slice(p, 0, H);
    // The checksum at 44 cannot cover itself, so it counts as zero, together with the word at 40
    // before it.
    std::fill(crc_in.begin() + 40, crc_in.begin() + 48, 0);
    EXPECT_EQ(Le32(p, 44), RefCrc32(crc_in.data(), H));
    EXPECT_TRUE(AllFf(p, H, 2048));
    // Only page 0 carries header bytes; the spare area and page 1 are the image's.
    Bytes image(bench.PageBytes());
    bench.PatternPage(1022, 1, image.data());
    EXPECT_EQ(bench.Device(0).Page(1022, 1), image);
    bench.PatternPage(1022, 0, image.data());
    EXPECT_EQ(Slice(p, 2048, 128), Slice(image, 2048, 128));
}

TEST_F(V33, HeaderBlocksAndReplacementsBelowTheTopBadBlock)
{
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(206).failed());
    bench.SetFactoryBad(1, 7);
    bench.SetFactoryBad(1, 1023);
    ASSERT_FALSE(bench.PowerUp().failed());
    // With 1023 bad, the headers drop to the next adjacent good pair, 1021 and 1022. Replacements
    // start below them, so user block 7 goes to 1020.
    EXPECT_EQ(bench.Translate(1022), (Phys{1022, 1021, 1022, 1022}));
    EXPECT_EQ(bench.Translate(7), (Phys{7, 1020, 7, 7}));
    PatternWindow w(bench, 1022, 1);
    ASSERT_FALSE(bench.Program(w.info).failed());
    const Bytes p = bench.Device(1).Page(1021, 0);
    EXPECT_EQ(Le32(p, 36), 1022u);
    // A bad reserved block is entered as its own bare number, without the 0x10000000 of a header
    // block.
    EXPECT_EQ(Le32(p, 44 + 4 * 1), 0x3FFu);
    EXPECT_EQ(Le32(p, 44 + 4 * 2), 0x100003FEu);
    EXPECT_EQ(Le32(p, 44 + 4 * 3), 0x100003FDu);
    // Entry 4 stands for block 1020 and holds the number of the user block it replaces.
    EXPECT_EQ(Le32(p, 44 + 4 * 4), 7u);
}

TEST_F(V33, TeraHeaderInTheLastBlock)
{
    Set("ECC store from", 8);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(263).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Scheme()->m_blk_bad_max, 20u);
    EXPECT_EQ(bench.Translate(1023), (Phys{1023, 1023, 1023, 1023}));
    PatternWindow w(bench, 1023, 1);
    ASSERT_FALSE(bench.Program(w.info).failed());
    const Bytes p = bench.Device(0).Page(1023, 0);
    // The order is the reverse of scheme 206: the page in block 1023 names 1022 as the other
    // header block.
    EXPECT_EQ(Le32(p, 36), 1022u);
    EXPECT_EQ(Le32(p, 24), 1002u);
    const Bytes spare = Slice(p, 2048, 46);
    EXPECT_EQ(Slice(spare, 0, 6), (Bytes{0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12}));
    EXPECT_EQ(Slice(spare, 44, 2), (Bytes{0xC2, 0xC2}));
    // Each 512-byte chunk has a three-byte inverted code, low byte first, from spare byte 8 on, so
    // chunk 3 uses bytes 17 to 19.
    for (u32 k = 0; k < 4; ++k) {
        const u32 c = ~NANDCalcSwEcc(&p[512 * k], 512);
        EXPECT_EQ(Slice(spare, 8 + 3 * k, 3), (Bytes{u8(c), u8(c >> 8), u8(c >> 16)})) << k;
    }
}

TEST_F(V33, TeraNeedsItsCodePlace)
{
    {
        // The inner scope ends this bench before SetUp runs again for the second case.
        testsupport::SchemeBench bench(*host);
        bench.SetActiveDuts(0xF);
        const auto r = bench.Init(263);
        EXPECT_EQ(ErrorText(r), "<<ECC store from>> missed, check Database !!!");
        EXPECT_EQ(r.error->code, 545u);
    }
    SetUp();
    Set("ECC store from", 120);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    EXPECT_EQ(ErrorText(bench.Init(263)), "the value of 'ECC store from' is over range!");
}

TEST_F(V33, Bcm5892SmallPageSpare)
{
    Set("ECC store from", 20);
    testsupport::SchemeBench bench(*host, SmallPage());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(208).failed());
    // 20 is above the maximum of 12, so Init still succeeds but goes on with 8, which is where the
    // code is looked for below.
    EXPECT_TRUE(
        LoggedLine(host->EventLog(), "WARNNING! The value 20 of [ECC store from] is invalid, max #12 allowed\n"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "ECC result store from #8 byte of spare area, 0 based.\n"));
    ASSERT_FALSE(bench.PowerUp().failed());
    PatternWindow w(bench, 1022, 1);
    ASSERT_FALSE(bench.Program(w.info).failed());
    const Bytes p = bench.Device(0).Page(1022, 0);
    const Bytes spare = Slice(p, 512, 16);
    EXPECT_EQ(Slice(spare, 0, 5), (Bytes{0x42, 0x64, 0xD9, 0x12, 0x0F}));
    const u32 c = ~NANDCalcSwEcc(p.data(), 512);
    EXPECT_EQ(Slice(spare, 8, 3), (Bytes{u8(c), u8(c >> 8), u8(c >> 16)}));
    // The second code covers just the first 8 spare bytes, padded with 0xFF to the 512 bytes the
    // routine is given.
    Bytes tag(512, 0xFF);
    std::copy(spare.begin(), spare.begin() + 8, tag.begin());
    const u32 t = ~NANDCalcSwEcc(tag.data(), 512);
    // The 24-bit code is squeezed into two bytes by dropping bits 8-11 and 20-23. For example, t =
    // 0xABCDEF is stored as 0xEF, 0xBC.
    EXPECT_EQ(Slice(spare, 11, 2), (Bytes{u8(t), u8((((t >> 8) & 0xFF) >> 4) | (((t >> 16) & 0x0F) << 4))}));
    // The header pages: H = 4 x 26 + 48 = 152 bytes fit page 0.
    EXPECT_FALSE(bench.Device(0).Page(1022, 1) == p);
}

}  // namespace
