// The FlashFX Pro 3.0 block map and its 4.1, Marvell-code and TI X-Loader
// relatives on the scheme bench: header blocks, block maps, BMP page fields
// and spare-area contents.
#include <gtest/gtest.h>

#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"
#include "reserved_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace reserved_tests;

namespace {

// This device with a 34-block image: 10 user blocks, headers logical 10, 11.
testsupport::SchemeGeometry SmallImage(testsupport::SchemeGeometry g = {})
{
    // 34 image blocks less the 24 that m_blk_bad_max reports leave the 10 user blocks of kU. The
    // small image keeps whole-image programming short, while the headers still sit at the top of
    // the 1024-block device.
    g.img_blocks = 34;
    return g;
}
constexpr u32 kU = 10;

class Datalight : public RaTest {
protected:
    // Map entry i of a BMP page (8-bit layout).
    static u32 Entry(const Bytes& page, u32 i) { return Le32(page, 32 + 4 * i); }
    static Bytes SectorCode(const u8* sector)
    {
        // RefDcl is the reference for one 512-byte sector. Its low 22 bits go out high part first,
        // and the two bits left over in the third byte are set, so a value of 0 is stored as 00 00
        // 03.
        const u32 c = RefDcl(sector, 512);
        return {u8(c >> 14), u8(c >> 6), u8((c << 2) | 3)};
    }
};

TEST_F(Datalight, FreshDeviceHeadersInTheTopTwoBlocks)
{
    testsupport::SchemeBench bench(*host, SmallImage());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(76).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    BadBlockMgr* s = bench.Scheme();
    EXPECT_EQ(s->m_blk_bad_max, 24u);
    // The headers count as blocks to program but not as blocks to read back: 12 against 10.
    EXPECT_EQ(s->NumBlocksProgGet(), kU + 2);
    EXPECT_EQ(s->NumBlocksReadGet(), kU);
    EXPECT_EQ(bench.Translate(kU), (Phys{1022, 1022, 1022, 1022}));
    EXPECT_EQ(bench.Translate(kU + 1), (Phys{1023, 1023, 1023, 1023}));
    EXPECT_EQ(bench.Translate(7), (Phys{7, 7, 7, 7}));
    EXPECT_TRUE(host->BlockEnabled(1, kU));
    EXPECT_TRUE(host->BlockEnabled(1, kU + 1));
    // The size includes the spare bytes: 10 blocks x 64 pages x 2176 bytes = 1392640.
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Max user data size = 1392640 bytes"));

    // The image also covers the two header blocks, so that WholeImage() reaches them and the
    // scheme can put its own pages there.
    bench.SetPatternImage(kU + 2);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    for (u32 copy = 0; copy < 2; ++copy) {
        const Bytes p = bench.Device(0).Page(1022 + copy, 0);
        EXPECT_EQ(Slice(p, 0, 8), (Bytes{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C}));
        // 0x3E8 is 1000, the 1024 device blocks less the 24 reserved ones, with the top bit set.
        EXPECT_EQ(Le32(p, 8), 0x800003E8u);
        EXPECT_EQ(Le16(p, 12), 0x8011u);
        // This field tells the two header copies apart, 0 in the first and 0xFFFF in the second;
        // the other fields checked here are the same in both.
        EXPECT_EQ(Le16(p, 14), copy ? 0xFFFFu : 0u);
        EXPECT_EQ(Le32(p, 16), 0x800003E8u);
        EXPECT_EQ(Le16(p, 20), 0x8011u);
        // The page size without spare bytes, 2048. On 512-byte pages the same field holds 512.
        EXPECT_EQ(Le16(p, 22), 0x0800u);
        EXPECT_EQ(Le16(p, 24), 0xFFFFu);
        // 0x18 is 24, the size of the reserve, again with the top bit set, and the next field
        // repeats it.
        EXPECT_EQ(Le16(p, 26), 0x8018u);
        EXPECT_EQ(Le16(p, 28), 0x8018u);
        EXPECT_EQ(Le16(p, 30), 0xFFFFu);
        // Map entry i stands for device block 1023 - i. The first two entries therefore mark the
        // header pair, and an unused block keeps 0xFFFFFFFF.
        EXPECT_EQ(Entry(p, 0), 0x7FFFFFFFu);
        EXPECT_EQ(Entry(p, 1), 0x7FFFFFFFu);
        // The map starts at byte 32 and fills the main area: (2048 - 32) / 4 = 504 entries.
        for (u32 i = 2; i < 504; ++i)
            ASSERT_EQ(Entry(p, i), 0xFFFFFFFFu) << i;
        EXPECT_TRUE(AllFf(p, 2048, p.size()));
        // The header blocks' other pages are programmed with 0xFF.
        EXPECT_TRUE(bench.Device(0).Programmed(1022 + copy, 5));
        EXPECT_TRUE(AllFf(bench.Device(0).Page(1022 + copy, 5), 0, p.size()));
    }
}

TEST_F(Datalight, RelocationsFromTheTopAndBadReservedBlocks)
{
    // Header0 is the lower block of the pair on the first socket. The pair takes the highest two
    // neighbouring good blocks. With 1023 bad that is 1021 and 1022, so entry 0 is marked bad with
    // 0x7FFFFFFE and the relocations of 5 and 9 follow in entries 3 and 4.
    struct Case {
        std::vector<u32> bad;
        u32 header0;
        std::vector<std::pair<u32, u32>> entries;  // map index, value
        std::vector<std::pair<u32, u32>> moves;    // logical, physical
    } cases[] = {
        {{5, 9, 1023},
         1021,
         {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 0x80000005}, {4, 0x80000009}},
         {{5, 1020}, {9, 1019}}},
        // A bad block under the top leaves the top free for a relocation.
        {{3, 1022}, 1020, {{0, 0x80000003}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF}}, {{3, 1023}}},
    };
    for (const Case& c : cases) {
        // A new SetUp() drops the settings and log of the case before; without it, results of one
        // case would show up in the next.
        SetUp();
        testsupport::SchemeBench bench(*host, SmallImage());
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(76).failed());
        for (u32 b : c.bad)
            bench.SetFactoryBad(0, b);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(bench.Translate(kU)[0], c.header0);
        // The second socket has no bad blocks and keeps its headers at 1022 and 1023, so the pair
        // is placed per socket.
        EXPECT_EQ(bench.Translate(kU)[1], 1022u);
        for (auto [l, p] : c.moves)
            EXPECT_EQ(bench.Translate(l), (Phys{p, l, l, l}));
        bench.SetPatternImage(kU + 2);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        const Bytes page = bench.Device(0).Page(c.header0, 0);
        for (auto [i, v] : c.entries)
            EXPECT_EQ(Entry(page, i), v) << i;
    }
    // The host is still that of the last case, where 1022 is bad. The index counts down from the
    // top: 1023 - 1022 = 1.
    EXPECT_TRUE(LoggedLine(host->EventLog(), "RBA area bad blocks - Skt:0 Index:1"));
}

TEST_F(Datalight, TooManyBadBlocksForTheReserve)
{
    testsupport::SchemeGeometry g;
    // Init accepts the geometry; the shortage shows up at power-up, when the marks of the devices
    // are known.
    g.blk_bad_max = 30;
    testsupport::SchemeBench bench(*host, g);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(76).failed());
    // Alternate blocks 1000, 998 and so on down to 956 give the 23 that the log line reports. Here
    // the first socket is called DUT1, whereas the TI and Monahans messages number the sockets
    // from the other end.
    for (u32 b = 0; b < 23; ++b)
        bench.SetFactoryBad(0, 1000 - 2 * b);
    const auto r = bench.PowerUp();
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Reserved block array too small, need:23 blocks on DUT1 \n"));
    EXPECT_EQ(ErrorText(r), "BlockMapGenerate found too many blocks!\n");
}

TEST_F(Datalight, SixteenBitPagesArePairExchangedWithAMarkTable)
{
    testsupport::SchemeGeometry g = SmallImage();
    // On a 16-bit device page and spare sizes are given in words, so a page still has 2048 main
    // bytes and 64 spare bytes.
    g.page_size = 1024;
    g.spare_sz = 32;
    g.dev_width = 16;
    testsupport::SchemeBench bench(*host, g);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(76).failed());
    ASSERT_TRUE(bench.Scheme()->HasSpecialBBmark());
    const std::uint16_t* marks = bench.Scheme()->GetSpecialBBmark();
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(std::vector<std::uint16_t>(marks, marks + 7), (std::vector<std::uint16_t>{3, 0, 3, 0, 0, 0, 15}));
    bench.SetPatternImage(kU + 2);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes p0 = bench.Device(1).Page(1022, 0);
    const Bytes p1 = bench.Device(1).Page(1023, 0);
    EXPECT_EQ(Slice(p0, 0, 8), (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
    // 0x800003E8 is E8 03 00 80 in the 8-bit layout. With the bytes of each pair exchanged it
    // becomes 03 E8 80 00.
    EXPECT_EQ(Slice(p0, 8, 4), (Bytes{0x03, 0xE8, 0x80, 0x00}));
    // Bytes 14 and 15 hold the field that differs between the copies. The exchange stays inside a
    // pair, so the field keeps its place.
    for (std::size_t i = 0; i < p0.size(); ++i)
        if (i != 14 && i != 15) {
            ASSERT_EQ(p0[i], p1[i]) << i;
        }
}

TEST_F(Datalight, Fx41HeaderSpareWithStatusAndTwoCodeCopies)
{
    // Without settings, one sector's code is kept twice, at 8 and 12. Settings 40 and 16 store
    // four sectors per copy, at 40-51 and 16-27, and move the status byte to 15. A start of 126
    // would run past the 128 spare bytes with a three-byte code, and the defaults apply.
    struct Case {
        std::vector<std::pair<const char*, u32>> settings;
        int status;                              // spare offset, -1 none
        std::vector<std::pair<u32, u32>> codes;  // spare offset, sectors
        const char* line;
    } cases[] = {
        {{}, 7, {{8, 1}, {12, 1}}, "Two copies of ECC result stored from #12 and #8 of spare area, 0 based."},
        {{{"ECC1 store from", 40}, {"ECC2 store from", 16}}, 15, {{40, 4}, {16, 4}}, nullptr},
        {{{"ECC1 store from", 126}}, 7, {{8, 1}, {12, 1}}, nullptr},
        {{{"Hardware ECC", 1}}, 3, {}, "HW ECC will be used for the header."},
        {{{"FlashFX: Header ECC", 0}}, -1, {}, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        for (auto [n, v] : c.settings)
            Set(n, v);
        testsupport::SchemeBench bench(*host, SmallImage());
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(210).failed());
        if (c.line) {
            EXPECT_TRUE(LoggedLine(host->EventLog(), c.line)) << c.line;
        }
        ASSERT_FALSE(bench.PowerUp().failed());
        bench.SetPatternImage(kU + 2);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        Bytes p = bench.Device(2).Page(1022, 0);
        // The expected spare area starts as 0xFF, so a stray byte outside the status and the codes
        // also fails the comparison.
        Bytes want(128, 0xFF);
        if (c.status >= 0)
            want[c.status] = 0x0F;
        for (auto [at, sectors] : c.codes)
            for (u32 k = 0; k < sectors; ++k) {
                // The reference is computed over the main area as it was programmed. The codes of
                // one copy follow each other without gaps: sector 3 of the copy at 40 takes 49-51.
                const Bytes code = SectorCode(&p[512 * k]);
                std::copy(code.begin(), code.end(), want.begin() + at + 3 * k);
            }
        EXPECT_EQ(Slice(p, 2048, 128), want);
    }
}

TEST_F(Datalight, OmapHeaderAndOnChipEccBlocks)
{
    Set("OMAP ECC Block Cnt", 8);
    // 60 is above the allowed 51. The scheme warns and goes back to byte 2 instead of failing
    // Init.
    Set("ECC store from", 60);
    testsupport::SchemeBench bench(*host, SmallImage(Spare64()));
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(212).failed());
    EXPECT_TRUE(
        LoggedLine(host->EventLog(), "WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    // Blocks 0-7 are the eight set above, and the answer changes at block 8. The first header is
    // logical block 10, beyond them, and its spare area holds a single 0 in byte 3.
    EXPECT_EQ(bench.Scheme()->QueryExpOnChipECCState(7), 0);
    EXPECT_EQ(bench.Scheme()->QueryExpOnChipECCState(8), 15);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(kU + 2);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes p = bench.Device(0).Page(1022, 0);
    Bytes want(64, 0xFF);
    want[3] = 0;
    EXPECT_EQ(Slice(p, 2048, 64), want);
}

TEST_F(Datalight, MarvellWalkKeepsRelocationsBelowTheHeaderPair)
{
    // The map lists blocks downward from 1023. With 1022 bad, the good block 1023 has no good
    // neighbour for a header pair and is marked 0x7FFFFFFE too, so block 3 goes to 1019, not to
    // 1023 as in scheme 76. With 1020 bad, its entry is marked and block 9 moves one further down,
    // to 1019.
    struct Case {
        std::vector<u32> bad;
        u32 header0;
        std::vector<u32> entries;
        std::vector<std::pair<u32, u32>> moves;
    } cases[] = {
        {{3, 1022}, 1020, {0x7FFFFFFE, 0x7FFFFFFE, 0x7FFFFFFF, 0x7FFFFFFF, 0x80000003, 0xFFFFFFFF}, {{3, 1019}}},
        {{5, 9, 1018}, 1022, {0x7FFFFFFF, 0x7FFFFFFF, 0x80000005, 0x80000009, 0xFFFFFFFF}, {{5, 1021}, {9, 1020}}},
        {{5, 9, 1020}, 1022, {0x7FFFFFFF, 0x7FFFFFFF, 0x80000005, 0x7FFFFFFE, 0x80000009}, {{5, 1021}, {9, 1019}}},
    };
    for (const Case& c : cases) {
        SetUp();
        testsupport::SchemeBench bench(*host, SmallImage());
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(142).failed());
        for (u32 b : c.bad)
            bench.SetFactoryBad(0, b);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(bench.Translate(kU)[0], c.header0);
        for (auto [l, p] : c.moves)
            EXPECT_EQ(bench.Translate(l)[0], p);
        bench.SetPatternImage(kU + 2);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        const Bytes page = bench.Device(0).Page(c.header0, 0);
        for (u32 i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(Entry(page, i), c.entries[i]) << i;
        // Bytes 0-39 of the spare area stay 0xFF, and four codes of six bytes fill 40-63.
        EXPECT_TRUE(AllFf(page, 2048, 2048 + 40));
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(Slice(page, 2048 + 40 + 6 * k, 6), RefMonahans6(&page[512 * k], 1)) << k;
    }
}

TEST_F(Datalight, TiBootImagesWithPaddingThenTheFileSystem)
{
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(141).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "2nd ptn, start at blk #53, total #56 blks\n"));
    // Blocks 52, 109 and 164 lie between the images and the file system at 165 and take no image
    // data.
    for (u32 b : {52u, 109u, 164u})
        EXPECT_FALSE(host->BlockEnabled(1, b)) << b;
    EXPECT_TRUE(host->BlockEnabled(1, 51));
    bench.SetFactoryBad(0, 10);
    bench.SetFactoryBad(1, 52);
    bench.SetFactoryBad(1, 60);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(9), (Phys{9, 9, 9, 9}));
    EXPECT_EQ(bench.Translate(10), (Phys{11, 10, 10, 10}));
    // The skip of block 10 moves the rest of image 1 up by one, so its last block 51 uses the
    // padding block 52. The second socket's bad block 52 is padding that it does not need.
    EXPECT_EQ(bench.Translate(51), (Phys{52, 51, 51, 51}));
    // A padding block has no place on the device, and the result is 0 for all four sockets.
    EXPECT_EQ(bench.Translate(52), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(60), (Phys{60, 61, 60, 60}));
    // Skips end with their own image: the file system starts at 165 even on sockets that skipped a
    // block earlier.
    EXPECT_EQ(bench.Translate(165), (Phys{165, 165, 165, 165}));
}

TEST_F(Datalight, TiChecksItsPaddingAndOrder)
{
    {
        testsupport::SchemeBench bench(*host);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(141).failed());
        // Two bad blocks against one block of padding leave image 1 one short, which is the
        // "need:1" of the log. Power-up goes on and reports the socket as a miscompare.
        bench.SetFactoryBad(0, 10);
        bench.SetFactoryBad(0, 20);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_TRUE(
            LoggedLine(host->EventLog(),
                       "There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT4 \n"));
        ASSERT_EQ(host->MisCompares().size(), 1u);
        EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x1);
    }
    struct Case {
        const char* name;
        u32 value;
        // With default settings image 2 starts at 53, so 60 blocks of image 1 would run into it. A
        // file system at 1024 would start behind the last block, 1023.
        const char* text;
    } cases[] = {{"TI Partition: 2nd Image Start Block", 0, "Image 1 followed by 2 then File System"},
                 {"TI Partition: 1st Image Code Size (blocks)", 60,
                  "the value of 'TI Partition: 1st Image Code Size (blocks)' is over range!"},
                 {"TI Partition: FS Image Start Block", 1024,
                  "the value of 'TI Partition: FS Image Start Block' is over range!"}};
    for (const Case& c : cases) {
        SetUp();
        Set(c.name, c.value);
        testsupport::SchemeBench bench(*host);
        bench.SetActiveDuts(0xF);
        EXPECT_EQ(ErrorText(bench.Init(141)), c.text);
    }
}

TEST_F(Datalight, TiBmpPageDescribesTheFileSystemArea)
{
    testsupport::SchemeBench bench(*host, SmallPage());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(141).failed());
    bench.SetFactoryBad(0, 200);
    bench.SetFactoryBad(0, 201);
    ASSERT_FALSE(bench.PowerUp().failed());
    BadBlockMgr* s = bench.Scheme();
    const u32 U = s->NumBlocksReadGet();
    EXPECT_EQ(U, 1004u);
    const u32 h0 = bench.Translate(U)[0];
    EXPECT_EQ(h0, 1022u);
    // The headers take 1022 and 1023, and the relocations go down from 1021.
    EXPECT_EQ(bench.Translate(200)[0], 1021u);
    EXPECT_EQ(bench.Translate(201)[0], 1020u);
    // The header page as the scheme hands it out for DUT 1.
    bench.SetPatternImage(1);
    Bytes p;
    ASSERT_FALSE(host->RunOperation([&] {
                         BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                         // The scheme sets the pointers. The page is copied inside the operation,
                         // so the checks below work on the test's own bytes.
                         std::uint8_t* data[4] = {};
                         ImagePageInfo w = bench.WholeImage();
                         s->PageDataGet(U, 0, mode, data, w);
                         p.assign(data[0], data[0] + bench.PageBytes());
                         return 0;
                     })
                     .failed());
    // The map counts the file system area alone: 1024 - 165 = 859 blocks, less the 20 reserved
    // ones, is 839 or 0x347.
    EXPECT_EQ(Le32(p, 8), 0x80000347u);
    EXPECT_EQ(Le16(p, 12), 0x4000u);
    EXPECT_EQ(Le16(p, 22), 512u);
    EXPECT_EQ(Le16(p, 26), 0x8014u);
    // Block numbers in the map are relative to the area start: 200 - 165 = 35 is 0x23 and 201 -
    // 165 = 36 is 0x24. For these two neighbours the top bit is set in the second entry only.
    EXPECT_EQ(Entry(p, 2), 0x00000023u);
    EXPECT_EQ(Entry(p, 3), 0x80000024u);
}

}  // namespace
