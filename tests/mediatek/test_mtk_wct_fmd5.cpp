// Layout 1 with FMD 5 in "MTK WCT/SE2/CS5 Style" and its V306 revision: the
// code partitions follow the image's map table, the file-system region
// replaces bad blocks from its reserve, and the ex-header, FOTA and
// mapping-table pages carry map-table indexes with version-2 spare codes.
#include <gtest/gtest.h>

#include <string>

#include "bbm/schemes/mediatek/BBMgr_MTK_WCT_V306.h"
#include "host_fixture.h"
#include "mtk_image.h"
#include "scheme_bench.h"

namespace {

using namespace mtktest;
using Phys = std::array<u32, 4>;

// Common job for the tests below. SetUpJob writes the map table, the region's tables and the
// settings, and a test chooses only the seven partition attributes. Most expected block numbers
// follow from the two tables written there, so editing either one moves them.
class WctFmd5 : public testsupport::HostFixture {
protected:
    static constexpr u32 kPpb = 4;
    Image img{18, kPpb};

    testsupport::SchemeGeometry Geo()
    {
        testsupport::SchemeGeometry g;
        g.pages_per_blk = kPpb;
        return g;
    }
    // A word at main-data offset q (spare areas not counted).
    void MainWord(u32 q, u32 v) { img.Word(q + (q / 2048) * 128, v); }

    void SetUpJob(const u32 attrs[7])
    {
        // The partitions follow one another without a gap from block 2 to block 17, the last of
        // the image's 18 blocks.
        const u32 start[7] = {2, 3, 5, 6, 9, 11, 13};
        const u32 size[7] = {1, 2, 1, 3, 2, 2, 5};
        host->SetValue("Max Partitions", 7);
        for (int i = 0; i < 7; ++i) {
            const std::string b = "MTK Partition " + std::to_string(i) + " ";
            host->SetValue(b + "Start", start[i]);
            host->SetValue(b + "Size", size[i]);
            host->SetValue(b + "Attribute", attrs[i]);
            host->SetValue(b + "Max Blks", 0);
        }
        host->SetValue("Feature set", 1);
        host->SetValue("FMD Version", 0x500);
        host->SetValue("ECC Version", 2);
        host->SetValue("Map Table Offset", 8192);
        // One setting carries two block numbers, 3 in the low half and 4 in the high half. Both
        // belong to partition 1.
        host->SetValue("Ex-Header Block", 3 | 4 << 16);
        host->SetValue("Ex-Header Addr", 2000);
        // Entry 0 is block 0 and entry t is block t + 20, so from entry 1 on an index can't be
        // mistaken for a block: 21 is a block, 1 is its index. The pages checked below hold
        // indexes, while Translate gives blocks.
        MainWord(8192 + 4, 0);
        for (u32 t = 1; t < 100; ++t)
            MainWord(8192 + 4 + 4 * t, t + 20);
        // The region at block 13: one lead block, table block 14, data 15-17.
        const std::size_t r = img.Offset(13, 0);
        const u32 head[8] = {1, 2, 8, 3, 0, 4, 0, 100};
        for (int w = 0; w < 8; ++w)
            img.Word(r + 4 * w, head[w]);
        // The low byte is the entry's group and the bits above it are the block: 201 << 8 | 1 is
        // block 201 in group 1. A bad block is replaced from its own group, so the group bits
        // decide which replacement the tests expect.
        const u32 table[8] = {200 << 8,     201 << 8 | 1, 202 << 8, 203 << 8 | 1,
                              204 << 8 | 1, 205 << 8,     206 << 8, 207 << 8};
        for (int k = 0; k < 8; ++k)
            img.Word(r + 48 + 4 * k, table[k]);
        host->SetImage(img.bytes);
    }

    static void ExpectV2(const Bytes& page, bool table)
    {
        // Each 512-byte sector has 16 spare bytes, with its codes from byte 8 on: three bytes for
        // each 256-byte half. For sector 1 they start at 2048 + 8 + 16 = 2072 and cover main bytes
        // 512 to 1023.
        for (int i = 0; i < 4; ++i) {
            const u8* d = &page[2048 + 8 + 16 * i];
            EXPECT_EQ(Bytes(d, d + 3), mtkref::EccV2_256(&page[512 * i])) << i;
            EXPECT_EQ(Bytes(d + 3, d + 6), mtkref::EccV2_256(&page[512 * i + 256])) << i;
            // Table pages also carry a two-byte code over the first eight spare bytes of the
            // sector, so those bytes must be final before the code is computed.
            if (table) {
                EXPECT_EQ(Bytes(d + 6, d + 8), mtkref::EccV2_8(&page[2048 + 16 * i])) << i;
            }
        }
    }
    // The 128 ex-header bytes at main offset 2,000 of a block as written.
    static Bytes ExHeader(testsupport::BenchDevice& d, u32 block)
    {
        const Bytes p0 = d.Page(block, 0), p1 = d.Page(block, 1);
        Bytes ex(128);
        // Main offset 2000 leaves 48 bytes in page 0, up to byte 2047. Byte 48 of the ex-header is
        // therefore byte 0 of page 1.
        for (int i = 0; i < 128; ++i)
            ex[i] = i < 48 ? p0[2000 + i] : p1[i - 48];
        return ex;
    }
};

TEST_F(WctFmd5, MapTableRegionsAndLayoutOnePages)
{
    const u32 attrs[7] = {0, 0, 0, 0, 0x21, 0x10, 0x04};
    SetUpJob(attrs);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(178).failed());
    EXPECT_FALSE(host->BlockEnabled(1, 13));  // the region's lead block
    // Bad blocks are marked before PowerUp because the translations read after it must already
    // step over them. Sockets count from 0 here, so socket 2 is DUT 3.
    bench.SetFactoryBad(1, 30);
    bench.SetFactoryBad(2, 201);
    ASSERT_FALSE(bench.PowerUp().failed());

    EXPECT_EQ(bench.Translate(2), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(3), (Phys{21, 21, 21, 21}));
    // Block 5 uses index 3. Leaving indexes 4 to 8 free puts block 6 at index 9, which is block
    // 29.
    EXPECT_EQ(bench.Translate(6), (Phys{29, 29, 29, 29}));  // five entries left free
    // Block 30 is bad on socket 1 alone, so that socket's code blocks sit one entry further from
    // here on.
    EXPECT_EQ(bench.Translate(7), (Phys{30, 31, 30, 30}));
    EXPECT_EQ(bench.Translate(12), (Phys{35, 36, 35, 35}));
    EXPECT_EQ(bench.Translate(14), (Phys{207, 207, 207, 207}));
    // Blocks 15 and 16 are the region's first two data blocks, 200 and 201. On socket 2 the bad
    // 201 gives way to 204, which is also in group 1.
    EXPECT_EQ(bench.Translate(16), (Phys{201, 201, 204, 201}));

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto dev = [&](int s) -> testsupport::BenchDevice& { return bench.Device(s); };

    // Ex-header in both blocks: partition 1's blocks as map-table indexes.
    for (u32 log : {3u, 4u}) {
        const Bytes ex = ExHeader(dev(0), bench.Translate(log)[0]);
        EXPECT_EQ(mtkref::LE32(&ex[11]), 1u);
        EXPECT_EQ(mtkref::LE32(&ex[19]), 2u);
        EXPECT_EQ(mtkref::LE32(&ex[87]), 2u);
        const Bytes src = img.PageCopy(3, 0);
        EXPECT_EQ(ex[0], src[2000]);
        ExpectV2(dev(0).Page(bench.Translate(log)[0], 1), false);
    }
    // Boot header: word 24 of each record XORed with the ex-header.
    {
        // The XOR runs over the ex-header as read back from the device, so it includes the indexes
        // patched into it. The image's own ex-header would give a different value.
        const Bytes ex = ExHeader(dev(1), 21);
        u32 x = 0;
        for (int w = 0; w < 32; ++w)
            x ^= mtkref::LE32(&ex[4 * w]);
        const Bytes boot = dev(1).Page(0, 0);
        const Bytes src = img.PageCopy(2, 0);
        for (int rec = 0; rec < 8; ++rec)
            EXPECT_EQ(mtkref::LE32(&boot[64 * rec + 24]), mtkref::LE32(&src[64 * rec + 24]) ^ x);
        ExpectV2(boot, false);
    }
    // Space page: partitions 3 and 4 listed, the U-Image in the 16-byte entry.
    const Bytes space = dev(1).Page(23, 1);
    EXPECT_EQ(mtkref::LE32(&space[4]), 2u);
    // These are socket 1's indexes, shifted by its bad block 30. Partition 3 uses blocks 29, 31
    // and 32, so it starts at index 9 and ends at 12; partition 4 uses 33 and 34, indexes 13 and
    // 14.
    const u32 want[6] = {9, 12, 12, 13, 14, 14};
    for (int w = 0; w < 6; ++w)
        EXPECT_EQ(mtkref::LE32(&space[8 + 4 * w]), want[w]) << w;
    EXPECT_EQ(mtkref::LE32(&space[32]), 0u);
    // Partition 5 lies in blocks 35 and 36 on this socket, which gives indexes 15 and 16.
    EXPECT_EQ(mtkref::LE32(&space[128]), 15u);
    EXPECT_EQ(mtkref::LE32(&space[132]), 16u);
    EXPECT_EQ(mtkref::LE32(&space[136]), 0xFFFFFFFFu);
    const Bytes list = dev(1).Page(23, 2);
    EXPECT_EQ(mtkref::LE32(&list[8]), 0u);
    EXPECT_EQ(mtkref::LE32(&list[24]), 9u);
    EXPECT_EQ(mtkref::LE32(&list[40]), 13u);
    EXPECT_EQ(std::string(&list[44], &list[48]), "ENFB");
    EXPECT_EQ(mtkref::LE32(&list[56]), 0u);
    EXPECT_EQ(mtkref::LE32(&list[160]), 3u);
    // Block map on page 1 of partition 4's first block.
    const u32 b9 = bench.Translate(9)[1];
    EXPECT_EQ(dev(1).Page(b9, 0), img.PageCopy(9, 0));
    const Bytes bmap = dev(1).Page(b9, 1);
    // The map lists the blocks after its own: logical 10 is block 34, index 14, and logical 11 is
    // block 35, index 15.
    EXPECT_EQ(mtkref::LE32(&bmap[0]), 14u);
    EXPECT_EQ(mtkref::LE32(&bmap[4]), 15u);
    ExpectV2(bmap, false);

    // Mapping table of the region: only DUT 3 had a replacement.
    const Bytes mt = dev(2).Page(207, 0);
    // Bytes 2 and 3 are the low and high byte of the entry for data block 1, the one replaced on
    // this socket.
    EXPECT_EQ(mt[2], 2);
    EXPECT_EQ(mt[3], 0);
    EXPECT_EQ(mt[86], 3);
    EXPECT_EQ(mt[87], 0);
    ExpectV2(mt, true);
    // With no replacement the main bytes stay as in the image, but the spare codes must still
    // match them.
    const Bytes plain = dev(0).Page(207, 0);
    const Bytes src = img.PageCopy(14, 0);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 2048), Bytes(src.begin(), src.begin() + 2048));
    ExpectV2(plain, true);
    EXPECT_EQ(dev(2).Page(207, 1), img.PageCopy(14, 1));  // beyond the 100-byte table
    bench.Destroy();
    EXPECT_TRUE(host->EndJob().clean());
}

TEST_F(WctFmd5, V306BImageUImageAndRotation)
{
    // Here the U-Image (0x10) is partition 3 and the B-Image (0x80) is partition 5, the last one
    // before the region.
    const u32 attrs[7] = {0, 0, 0, 0x10, 0x61, 0x80, 0x04};
    SetUpJob(attrs);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(185).failed());
    EXPECT_EQ(static_cast<BBMgr_MTK_WCT_V306*>(bench.Scheme())->UImageIndex(), 3);
    ASSERT_FALSE(bench.PowerUp().failed());
    // In plain order block 9 would take index 12, block 32, and block 10 index 13, block 33. The
    // rotation swaps the two.
    EXPECT_EQ(bench.Translate(9), (Phys{33, 33, 33, 33}));  // rotated by one
    EXPECT_EQ(bench.Translate(10), (Phys{32, 32, 32, 32}));
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    const Bytes ex = ExHeader(bench.Device(0), 21);
    // The three indexes sit 21 bytes higher than in the first test: 11, 19 and 87 become 32, 40
    // and 108.
    EXPECT_EQ(mtkref::LE32(&ex[32]), 1u);
    EXPECT_EQ(mtkref::LE32(&ex[40]), 2u);
    EXPECT_EQ(mtkref::LE32(&ex[108]), 2u);
    const Bytes src = img.PageCopy(3, 0);
    EXPECT_EQ(ex[11], src[2011]);  // the base's offsets keep the image

    const Bytes space = bench.Device(0).Page(23, 1);
    EXPECT_EQ(mtkref::LE32(&space[4]), 1u);
    for (int i = 8; i < 20; ++i)
        EXPECT_EQ(space[i], 0) << i;  // the U-Image's entry
    // The rotated partition 4 starts at index 13 and ends at 12, so a first index above the last
    // one is valid here.
    EXPECT_EQ(mtkref::LE32(&space[20]), 13u);
    EXPECT_EQ(mtkref::LE32(&space[24]), 12u);
    // Two pairs of first and last index: 9 and 11 for the U-Image, 14 and 15 for the B-Image.
    const u32 half[4] = {9, 11, 14, 15};
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(mtkref::LE32(&space[128 + 4 * w]), half[w]) << w;
    const Bytes list = bench.Device(0).Page(23, 2);
    const Bytes src_list = img.PageCopy(5, 2);
    EXPECT_EQ(Bytes(list.begin() + 16, list.begin() + 32), Bytes(src_list.begin() + 16, src_list.begin() + 32));
    EXPECT_EQ(mtkref::LE32(&list[40]), 13u);
    EXPECT_EQ(mtkref::LE32(&list[160]), 2u);
}

TEST_F(WctFmd5, V306CodeImageChecks)
{
    struct Case {
        u32 attrs[7];
        const char* text;
    };
    // In the second case no partition is marked 0x80, so the U-Image itself has to come last. The
    // test above passes with a U-Image in partition 3 because a B-Image closes the code area.
    const Case cases[] = {
        {{0, 0, 0x80, 0, 0, 0, 0x04}, "B-Image is not the last code image"},
        {{0, 0, 0, 0x10, 0, 0, 0x04}, "U-Image is not the last code image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A refused Init ends the job, so each case gets a reset programmer and a new host, which
        // must be bound before SetUpJob stores settings in it.
        testsupport::ResetProgrammer();
        host = std::make_unique<sim::SimHost>();
        Bind();
        SetUpJob(c.attrs);
        testsupport::SchemeBench bench(*host, Geo());
        const auto r = bench.Init(185);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->text, c.text);
    }
}

}  // namespace
