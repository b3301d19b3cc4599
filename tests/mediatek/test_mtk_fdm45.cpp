// "MTK NAND FDM 4.5" and "MTK File Trans format": settings, code and FMD 4
// file-system placement, FOTA, list, block-map and pattern pages.
#include <gtest/gtest.h>

#include <string>

#include "host_fixture.h"
#include "mtk_image.h"
#include "scheme_bench.h"

namespace {

using namespace mtktest;
using Phys = std::array<u32, 4>;

// One partition's setting values. The flag is stored under a name that depends on the scheme, and
// max is used just by the scheme that has a "Max blocks" setting.
struct Part {
    u32 start, size, code, flag, max;
};

class MtkFdm : public testsupport::HostFixture {
protected:
    static constexpr u32 kPpb = 4;
    testsupport::SchemeGeometry Geo()
    {
        testsupport::SchemeGeometry g;
        g.pages_per_blk = kPpb;
        return g;
    }
    // All 16 partitions: `parts` first, the rest unused code partitions.
    void Parts(const std::vector<Part>& parts, bool with_max)
    {
        for (u32 n = 1; n <= 16; ++n) {
            // Settings exist for all 16 partitions, so the unused ones are filled too: size 0 and
            // a start no device block can have.
            const Part p = n <= parts.size() ? parts[n - 1] : Part{0xFFFFFFFFu, 0, 1, 0, 0};
            const std::string b = "MTK Partition " + std::to_string(n) + " ";
            host->SetValue(b + "Start", p.start);
            host->SetValue(b + "Size", p.size);
            host->SetValue(b + "CodeFlag", p.code);
            host->SetValue(b + (with_max ? "MRFlag" : "MFlag"), p.flag);
            if (with_max)
                host->SetValue(b + "Max blocks", p.max);
        }
    }
    // Checks the spare area of a rewritten page: four sector codes in spare bytes 44-59 (page
    // bytes 2092-2107) and the spare sum in the last two bytes, low byte first.
    static void ExpectDataSpareV1(const Bytes& page)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bytes(page.begin() + 2092 + 4 * i, page.begin() + 2096 + 4 * i), mtkref::EccV1(&page[512 * i]));
        const u32 sum = mtkref::SpareSum(&page[2048], 128);
        EXPECT_EQ(page[2174], u8(sum));
        EXPECT_EQ(page[2175], u8(sum >> 8));
    }
};

TEST_F(MtkFdm, Fdm45PartitionsRegionsAndPages)
{
    // Partition 4's 400 blocks fill image blocks 600-999. The pattern blocks of its two regions
    // follow at 1000 and 1001, and the map table at 1002 holds 400 words that map each block to
    // itself.
    Image img(1024, kPpb);
    for (u32 j = 0; j < 400; ++j)
        img.Word(img.Offset(1002, 0) + 4 * j, j);
    host->SetImage(img.bytes);
    Parts({{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {3, 512, 1, 1, 520}, {600, 512, 0, 0, 400}}, true);
    host->SetValue("Version", 1);
    host->SetValue("Feature set", 0);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(157).failed());
    EXPECT_TRUE(host->BlockEnabled(1, 1001));
    EXPECT_FALSE(host->BlockEnabled(1, 1002));  // the map table is read, not written
    EXPECT_FALSE(host->BlockEnabled(1, 1023));
    // Code partition 3 ends at block 514 and partition 4 starts at 600, so block 599 belongs to no
    // partition.
    EXPECT_FALSE(host->BlockEnabled(1, 599));
    bench.SetFactoryBad(0, 1);
    bench.SetFactoryBad(1, 600);
    ASSERT_FALSE(bench.PowerUp().failed());

    // Socket 0 has lost block 1, so its code blocks from 1 on move up by one, while the other
    // sockets keep their places.
    EXPECT_EQ(bench.Translate(2), (Phys{3, 2, 2, 2}));
    EXPECT_EQ(bench.Translate(3), (Phys{4, 3, 3, 3}));             // from the previous partition's end
    EXPECT_EQ(bench.Translate(1000), (Phys{600, 601, 600, 600}));  // pattern block, region 0
    // A region spans 256 blocks, so region 1 starts at 600 + 256 = 856 with its own pattern block.
    EXPECT_EQ(bench.Translate(1001), (Phys{856, 856, 856, 856}));
    EXPECT_EQ(bench.Translate(600), (Phys{601, 602, 601, 601}));
    // Logical 843 still fits region 0 on three sockets. On socket 1 the bad block 600 takes one
    // place away, so it goes to region 1, directly behind the pattern block at 856.
    EXPECT_EQ(bench.Translate(600 + 243), (Phys{844, 857, 844, 844}));

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto page_of = [&](int s, u32 log, u32 page) { return bench.Device(s).Page(bench.Translate(log)[s], page); };
    const Bytes hdr = page_of(0, 1, 0);
    EXPECT_EQ(std::string(hdr.begin(), hdr.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    const Bytes space = page_of(0, 1, 1);
    EXPECT_EQ(mtkref::LE32(&space[4]), 1u);
    // Partition 3 on socket 0: first block 4, last block 515 (logical 514 moved up by one), then
    // the end of its 520-block reserve, 4 + 520 - 1 = 523. The zero after it shows that no second
    // code partition is listed.
    EXPECT_EQ(mtkref::LE32(&space[8]), 4u);
    EXPECT_EQ(mtkref::LE32(&space[12]), 515u);
    EXPECT_EQ(mtkref::LE32(&space[16]), 520u + 4 - 1);
    EXPECT_EQ(mtkref::LE32(&space[20]), 0u);
    for (int i = 128; i < 144; ++i)
        EXPECT_EQ(space[i], 0xFF);
    ExpectDataSpareV1(space);
    const Bytes list = page_of(0, 1, 2);
    // Records are 16 bytes long with the start block at byte 8. The first is partition 3's; the
    // file-system partition gets 0, and the count at byte 160 stays 1.
    EXPECT_EQ(mtkref::LE32(&list[8]), 4u);
    EXPECT_EQ(std::string(&list[12], &list[16]), "ENFB");
    EXPECT_EQ(mtkref::LE32(&list[24]), 0u);
    EXPECT_EQ(mtkref::LE32(&list[160]), 1u);

    // A block map of exactly one page: 512 entries, then a page without any.
    const Bytes m0 = page_of(0, 3, 0);
    // Entry k holds the place of logical block 4 + k, so the map begins behind the partition's own
    // first block: entry 0 is 5, and entry 510 is logical 514 at 515.
    EXPECT_EQ(mtkref::LE32(&m0[0]), 5u);
    EXPECT_EQ(mtkref::LE32(&m0[4 * 510]), 515u);
    EXPECT_EQ(mtkref::LE32(&m0[4 * 511]), 0xFFFFFFFFu);  // the block behind the partition
    ExpectDataSpareV1(m0);
    // This page has no entries left to write: its data stays as in the image, but its spare area
    // is still coded again. Page 2 is left alone altogether.
    const Bytes m1 = page_of(0, 3, 1);
    const Bytes src1 = img.PageCopy(3, 1);
    EXPECT_EQ(Bytes(m1.begin(), m1.begin() + 2048), Bytes(src1.begin(), src1.begin() + 2048));
    ExpectDataSpareV1(m1);
    EXPECT_EQ(page_of(0, 3, 2), img.PageCopy(3, 2));

    // Pattern page: the image's own page, bad count + 12, table spare.
    const Bytes pat = page_of(1, 1000, 0);
    // Socket 1 has one bad block in region 0, so 12 + 1 = 13 stands twice in the data and once in
    // the spare area at byte 4.
    EXPECT_EQ(mtkref::LE32(&pat[64]), 13u);
    EXPECT_EQ(mtkref::LE32(&pat[320]), 13u);
    EXPECT_EQ(mtkref::LE32(&pat[2052]), 13u);
    const Bytes srcp = img.PageCopy(1000, 0);
    EXPECT_EQ(pat[100], srcp[100]);
    EXPECT_EQ(Bytes(pat.begin() + 2056, pat.begin() + 2060), mtkref::EccV1(&pat[0]));
    EXPECT_EQ(Bytes(pat.begin() + 2072, pat.begin() + 2076), mtkref::EccV1(&pat[512]));
    EXPECT_EQ(pat[2088], srcp[2088]);  // two sectors only
}

// A socket reported at power-up has no map: it gets no data for any block
// (rather than every block sent to one place).
TEST_F(MtkFdm, ReportedSocketGetsNothing)
{
    // Here 240 file-system blocks from 600 need a single region, so its pattern block is image
    // block 840 and the map table is block 841.
    Image img(842, kPpb);
    for (u32 j = 0; j < 240; ++j)
        img.Word(img.Offset(841, 0) + 4 * j, j);
    host->SetImage(img.bytes);
    Parts({{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {600, 256, 0, 0, 240}}, true);
    host->SetValue("Version", 1);
    host->SetValue("Feature set", 1);
    // Power-up is expected to report a socket, and the job has to go on afterwards so that
    // programming can be checked.
    host->SetMisComparePolicy(sim::MisComparePolicy::Continue);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(157).failed());
    for (u32 b = 700; b < 705; ++b)  // one more than the region's 4 spare blocks
        bench.SetFactoryBad(2, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    // The mask has one bit per socket: 4 is bit 2, the socket given five bad blocks.
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 4);
    EXPECT_EQ(bench.Translate(600)[2], 0xFFFFFFFFu);
    EXPECT_EQ(bench.Translate(600)[1], 601u);  // behind the region's pattern block
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_EQ(bench.Device(2).ProgrammedBlocks(), (std::set<u32>{700, 701, 702, 703, 704}));  // the marks
    EXPECT_EQ(bench.Device(1).Page(601, 1), img.PageCopy(600, 1));
}

TEST_F(MtkFdm, Fdm45MissingSetting)
{
    Parts({{0, 1, 1, 0, 0}}, true);
    // Partition 7 is one of the unused ones, which shows that its settings are required all the
    // same.
    host->RemoveSetting("MTK Partition 7 MRFlag");
    testsupport::SchemeBench bench(*host, Geo());
    const auto r = bench.Init(157);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Missing parameter: MTK Partition 7 MRFlag");
}

TEST_F(MtkFdm, FileTransFormatListPage)
{
    Image img(313, kPpb);
    for (u32 j = 0; j < 300; ++j)
        img.Word(img.Offset(312, 0) + 4 * j, j);
    host->SetImage(img.bytes);
    // Without a "Max blocks" setting the file-system block count, 300, goes in the flag field. The
    // blocks fill 10-309, the two pattern blocks are 310 and 311, and the map table is 312.
    Parts({{0, 2, 1, 0, 0}, {2, 3, 1, 1, 0}, {5, 2, 1, 0, 0}, {10, 512, 0, 300, 0}}, false);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(99).failed());
    EXPECT_TRUE(host->BlockEnabled(1, 311));
    EXPECT_FALSE(host->BlockEnabled(1, 312));
    bench.SetFactoryBad(0, 3);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(5), (Phys{6, 5, 5, 5}));
    EXPECT_EQ(bench.Translate(310), (Phys{10, 10, 10, 10}));
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    // In this format the list page is the last page of the flagged partition's first block, and
    // its records begin with partition 2.
    const Bytes list = bench.Device(0).Page(2, kPpb - 1);
    const Bytes src = img.PageCopy(2, kPpb - 1);
    EXPECT_EQ(mtkref::LE32(&list[8]), 2u);
    EXPECT_EQ(std::string(&list[12], &list[16]), "ENFB");
    // Partition 3 starts at logical block 5, which is 6 on socket 0 because of bad block 3. It is
    // not flagged, so the tag bytes of its record keep the image's content.
    EXPECT_EQ(mtkref::LE32(&list[24]), 6u);
    EXPECT_EQ(Bytes(list.begin() + 28, list.begin() + 32), Bytes(src.begin() + 28, src.begin() + 32));
    for (int k = 2; k < 10; ++k)
        EXPECT_EQ(mtkref::LE32(&list[16 * k + 8]), 0u) << k;
    // The count is 16 bits wide here, so the two bytes behind it must stay as the image has them.
    EXPECT_EQ(list[160], 2);
    EXPECT_EQ(list[161], 0);
    EXPECT_EQ(list[162], src[162]);
    EXPECT_EQ(list[163], src[163]);
    ExpectDataSpareV1(list);
    const Bytes map = bench.Device(0).Page(2, 0);
    // The entries are logical blocks 3, 4 and 5; the last one is already the next partition's
    // first block.
    EXPECT_EQ(mtkref::LE32(&map[0]), 4u);
    EXPECT_EQ(mtkref::LE32(&map[4]), 5u);
    EXPECT_EQ(mtkref::LE32(&map[8]), 6u);
    bench.Destroy();
    EXPECT_TRUE(host->EndJob().clean());
}

}  // namespace
