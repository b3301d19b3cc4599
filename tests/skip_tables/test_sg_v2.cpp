// SG tables with BCH-coded pages (V2, 2PBBT) and their table-less partition
// twins (BCH4, BCH8): the code by its roots, the pages programmed into the
// devices, the read-back of a table at the next power-up, the gap rule.
#include <cstring>

#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_V2.h"
#include "bbm/schemes/skip_tables/sg_bch.h"
#include "skiptab_check.h"

namespace {

using namespace skiptab_test;

TEST(SgBch, KnownAnswersAndRoots)
{
    // The 0xAA fill shows that the all-zero parity expected for zero data is really written.
    Bytes data(1024, 0x00), parity(32, 0xAA);
    sgbch::Encode1k(data.data(), parity.data());
    EXPECT_EQ(parity, Bytes(32, 0x00));
    std::fill(data.begin(), data.end(), 0xFF);
    sgbch::Encode1k(data.data(), parity.data());
    const Bytes ff = {0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2, 0x8E, 0x2A, 0x3E, 0xE1, 0xBA,
                      0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65, 0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x00};
    EXPECT_EQ(parity, ff);
    EXPECT_TRUE(SgCodeword(data.data(), parity.data()));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = u8(i * 31 + (i >> 4));
    sgbch::Encode1k(data.data(), parity.data());
    EXPECT_TRUE(SgCodeword(data.data(), parity.data()));
    // One flipped parity bit must be noticed, which shows that SgCodeword can also say no.
    parity[3] ^= 0x10;
    EXPECT_FALSE(SgCodeword(data.data(), parity.data()));
}

// Base settings for the coded schemes: work space for the table pages and one partition of 30 data
// blocks in 0 to 39, which keeps it clear of the top blocks. Tests replace the layout through
// SetParts before Init.
class SgV2 : public Bench {
protected:
    struct Part {
        u32 start, end, length;
    };
    void SetUp() override
    {
        Bench::SetUp();
        host->SetWorkSpace(1 << 16);
        SetParts({{0, 39, 30}});
    }
    void SetParts(const std::vector<Part>& parts)
    {
        for (u32 i = 0; i < 16; ++i) {
            const std::string p = "QMP Partition " + std::to_string(i + 1) + " ";
            const Part q = i < parts.size() ? parts[i] : Part{kNone, kNone, 0};
            host->SetValue(p + "Start", q.start);
            host->SetValue(p + "End", q.end);
            host->SetValue(p + "Length", q.length);
            host->SetValue(p + "Attribute", 0);
        }
    }
    // The main area of a table page as written: chunk k at 1056k.
    static Bytes Unchunk(const Bytes& page)
    {
        // A table page is 1024 data bytes, 32 parity bytes, 1024 data bytes, 32 parity bytes. Main
        // byte 1500 therefore lies at page byte 1532, and the result is the plain 2048-byte main
        // area.
        Bytes main(page.begin(), page.begin() + 1024);
        main.insert(main.end(), page.begin() + 1056, page.begin() + 2080);
        return main;
    }
    // Checks each half against its own parity, at 1024 for the first and at 2080 for the second.
    static void ExpectCoded(const Bytes& page)
    {
        EXPECT_TRUE(SgCodeword(&page[0], &page[1024]));
        EXPECT_TRUE(SgCodeword(&page[1056], &page[2080]));
    }
};

TEST_F(SgV2, CodedTablePagesInBothTopGoodBlocks)
{
    for (u32 id : {272u, 303u}) {
        testsupport::SchemeBench bench(*host, Small());
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(id).failed());
        EXPECT_TRUE(host->BlockEnabled(1, 63));
        EXPECT_TRUE(host->BlockEnabled(1, 62));
        EXPECT_FALSE(host->BlockEnabled(1, 61));
        MarkBad(bench, 1, 63, 48);
        MarkBad(bench, 1, 7, 48);
        ASSERT_FALSE(bench.PowerUp().failed());
        bench.SetPatternImage(64);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        for (int s : {0, 1}) {
            // DUT 1 has no bad blocks and keeps its tables in 63 and 62. On DUT 2 block 63 is bad,
            // so they move to 62 and 61.
            const u32 bbt0 = s == 0 ? 63 : 62, bbt1 = bbt0 - 1;
            for (u32 copy = 0; copy < 2; ++copy) {
                const u32 blk = copy == 0 ? bbt0 : bbt1;
                const Bytes h = bench.Device(s).Page(blk, 0), m = bench.Device(s).Page(blk, 1);
                ExpectCoded(h);
                ExpectCoded(m);
                const Bytes hm = Unchunk(h), mm = Unchunk(m);
                EXPECT_EQ(0, std::memcmp(hm.data(), "BBT", 4));
                EXPECT_EQ(LE32(&hm[8]), copy);
                // 64 blocks at four a byte.
                EXPECT_EQ(LE32(&hm[12]), 16u);  // bitmap bytes
                EXPECT_EQ(LE32(&hm[16]), s == 0 ? 0u : 2u);
                // Here the zero fill runs up to byte 63, further than in the headers of scheme
                // 227.
                for (u32 i = 20; i < 64; ++i)
                    ASSERT_EQ(hm[i], 0x00) << i;
                for (u32 i = 64; i < 2048; ++i)
                    ASSERT_EQ(hm[i], 0xFF) << i;
                const std::set<u32> bad = s == 0 ? std::set<u32>{} : std::set<u32>{7, 63};
                EXPECT_EQ(BadCells(mm.data(), 64), bad);
                // V2 writes the two pages again as pages 2 and 3.
                Bytes want(bench.PageBytes());
                // The image page follows the logical block, 63 for copy 0 and 62 for copy 1,
                // wherever the copy landed. Scheme 303 leaves page 2 to the image, while 272
                // repeats the header there.
                bench.PatternPage(63 - copy, 2, want.data());
                if (id == 272) {
                    EXPECT_EQ(bench.Device(s).Page(blk, 2), h);
                    EXPECT_EQ(bench.Device(s).Page(blk, 3), m);
                } else {
                    EXPECT_EQ(bench.Device(s).Page(blk, 2), want);
                }
            }
        }
        for (int s = 0; s < 4; ++s)
            bench.Device(s).Clear();
        host->ClearLogs();
    }
}

TEST_F(SgV2, TablesReadBackAtTheNextPowerUp)
{
    host->SetValue("bad block detection", 2);
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(272).failed());
    MarkBad(bench, 0, 5, 48);
    MarkBad(bench, 2, 9, 48);
    ASSERT_FALSE(bench.PowerUp().failed());  // fresh: factory marks
    auto* s = static_cast<BBMgr_Skip_SG_BBT_MPF_V2*>(bench.Scheme());
    // Before the first programming there is no table to read, so the value is -1; it becomes 3
    // once tables have been read back.
    EXPECT_EQ(s->LastTablePage(), -1);
    // One byte per block with one bit per socket: 0x1 is DUT 1, and 0x4 for block 9 further down
    // is DUT 3.
    EXPECT_EQ(bench.BadBlockBytes()[5], 0x1);
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    // The devices are erased but for their tables; the tables keep blocks
    // 5 and 9 bad.  DUT 3's BBT0 header is damaged: its BBT1 counts.
    for (int d = 0; d < 4; ++d)
        for (u32 b = 0; b < 62; ++b)
            bench.Device(d).Erase(b);
    // The header is saved before the erase and put back with its second signature byte cleared.
    // The erase also takes the bitmap of this copy, so block 63 holds nothing but the damaged
    // header.
    Bytes hdr = bench.Device(2).Page(63, 0);
    bench.Device(2).Erase(63);
    hdr[1] = 0x00;
    bench.Device(2).Program(63, 0, hdr.data(), bench.PageBytes());
    host->ClearLogs();
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[5], 0x1);
    EXPECT_EQ(bench.BadBlockBytes()[9], 0x4);
    EXPECT_EQ(s->LastTablePage(), 3);
    EXPECT_TRUE(host->MisCompares().empty());
    EXPECT_EQ(bench.Translate(5), (Phys{6, 5, 5, 5}));

    // A fresh device among reprogrammed ones is dropped.
    for (u32 b = 0; b < 64; ++b)
        bench.Device(1).Erase(b);
    host->ClearLogs();
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LogHas("Fresh and Reprogram devices are mixed 3"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host->MisCompares()[0].address, 0x4242u);
}

// A bitmap longer than the page's first 1024-byte half continues after
// that half's code bytes; the read-back takes it from there.
TEST_F(SgV2, BitmapBeyondTheFirstHalfReadsBack)
{
    host->SetValue("bad block detection", 2);
    auto g = Small();
    // 8192 blocks at four a byte make 2048 bitmap bytes, the whole main area. Block 6000 falls in
    // main byte 1500, in the second half, and block 8191 in the last byte.
    g.dev_blocks = g.img_blocks = 8192;
    testsupport::SchemeBench bench(*host, g);
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(272).failed());
    MarkBad(bench, 0, 6000, 48);  // bitmap byte 1500
    MarkBad(bench, 0, 8191, 48);
    ASSERT_FALSE(bench.PowerUp().failed());
    // Programs the last three logical blocks only, which include both table copies. Block 8191 is
    // bad, so the first copy is expected in 8190.
    ASSERT_FALSE(bench.Program(host->Window(8189, 3, bench.BlockBytes(), false)).failed());
    EXPECT_EQ(BadCells(Unchunk(bench.Device(0).Page(8190, 1)).data(), 8192), (std::set<u32>{6000, 8191}));
    // Without its factory mark, block 6000 can be found bad only through the table.
    bench.Device(0).Erase(6000);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[6000], 0x1);
    EXPECT_EQ(bench.BadBlockBytes()[8191], 0x1);
    EXPECT_EQ(bench.Translate(8191)[0], 8190u);
}

TEST_F(SgV2, GapRuleAndLayoutRefusals)
{
    SetParts({{2, 9, 6}, {12, 29, 15}});
    {
        testsupport::SchemeBench bench(*host, Small());
        ASSERT_FALSE(bench.Init(272).failed());
        auto* s = static_cast<BBMgr_Skip_SG_BBT_MPF_V2*>(bench.Scheme());
        // PartGap(0) is the run before the first partition; each further value runs from the end
        // of a partition's data, not from its End setting, to the next start or the device end. 12
        // - (2 + 6) = 4, and 64 - (12 + 15) = 37.
        EXPECT_EQ(s->PartGap(0), 2u);
        EXPECT_EQ(s->PartGap(1), 4u);
        EXPECT_EQ(s->PartGap(2), 64u - 27u);
        // Disabled: 0-1, 8-11, 27-61; the top two enabled again.
        std::set<u32> want = Range(2, 7);
        for (u32 b : Range(12, 26))
            want.insert(b);
        want.insert(62);
        want.insert(63);
        EXPECT_EQ(Enabled(64), want);
    }
    // Used partitions must come first, without a hole. The message counts from 1, so the third
    // entry is partition 3.
    SetParts({{0, 9, 6}, {kNone, kNone, 0}, {12, 29, 15}});
    {
        testsupport::SchemeBench bench(*host, Small());
        EXPECT_EQ(ErrorText(bench.Init(272)), "Partition 3 is used after an unused partition.");
    }
    // The first partition's data fills blocks 0 to 5, so a start at 4 falls inside it.
    SetParts({{0, 9, 6}, {4, 29, 15}});
    {
        testsupport::SchemeBench bench(*host, Small());
        EXPECT_EQ(ErrorText(bench.Init(272)), "Partition 2 starts inside the data of partition 1.");
    }
}

TEST_F(SgV2, TablelessTwins)
{
    {
        testsupport::SchemeBench bench(*host, Small());
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(309).failed());
        EXPECT_EQ(bench.Scheme()->BB_QueryStyle(), BBMARK_DEFAULT);
        // Unlike the table schemes, Init does not enable the top block here.
        EXPECT_FALSE(host->BlockEnabled(1, 63));
        EXPECT_EQ(bench.Scheme()->GetBadBlockMarkOffset(), 48u);
        MarkBad(bench, 0, 63, 48);
        ASSERT_FALSE(bench.PowerUp().failed());
        // Logical 63 is still placed from the top, on 62 where 63 is bad, but its page 0 comes
        // from the image, as checked below. Logical 45 lies outside the partition 0 to 39 and has
        // no block.
        EXPECT_EQ(bench.Translate(63), (Phys{62, 63, 63, 63}));
        EXPECT_EQ(bench.Translate(45), (Phys{kNone, kNone, kNone, kNone}));
        bench.SetPatternImage(64);
        const auto page = Supplied(bench, 63, 0, bench.PageBytes());
        Bytes want(bench.PageBytes());
        bench.PatternPage(63, 0, want.data());
        EXPECT_EQ(page[0], want);
    }
    {
        // BCH8: any page size, no table blocks, the framework's mark offset.
        host->SetWorkSpace(0);
        // Init succeeds here with no work space and with the 512 + 16 byte pages that scheme 227
        // refuses.
        auto g = Small();
        g.page_size = 512;
        g.spare_sz = 16;
        testsupport::SchemeBench bench(*host, g);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(314).failed());
        EXPECT_EQ(bench.Scheme()->GetBadBlockMarkOffset(), 0u);
        EXPECT_EQ(bench.Scheme()->BB_QueryStyle(), BBMARK_DEFAULT);
        bench.SetFactoryBad(1, 3);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(bench.Translate(3), (Phys{3, 4, 3, 3}));
        // No placement from the top in this scheme: 63 is outside the partition and gets no block,
        // where 309 maps it.
        EXPECT_EQ(bench.Translate(63), (Phys{kNone, kNone, kNone, kNone}));
    }
}

}  // namespace
