// "WSP NAND Training" (replacement from a reserved area, table pages in the
// top two good blocks) and "MTK_MTD_MP" (partitions at physical byte
// positions).
#include <gtest/gtest.h>

#include <string>

#include "bbm/schemes/mediatek/BBMgr_MTK_WSP.h"
#include "host_fixture.h"
#include "mtk_image.h"
#include "scheme_bench.h"

namespace {

using namespace mtktest;
using Phys = std::array<u32, 4>;

// P1 / P2 of one 256-byte chunk from their definition, bit by bit.
std::pair<u32, u32> RefChunk(const u8* d)
{
    // Each set bit XORs its 11-bit position into p1 and the complement of that position into p2.
    // Bit 0 alone gives p1 = 0 and p2 = 0x7FF.
    u32 p1 = 0, p2 = 0;
    for (u32 n = 0; n < 2048; ++n)
        if (d[n / 8] >> (n % 8) & 1)
            for (int i = 0; i < 11; ++i) {
                if (n >> i & 1)
                    p1 ^= 1u << i;
                else
                    p2 ^= 1u << i;
            }
    return {p1, p2};
}

Bytes Code(const Bytes& chunk)
{
    // The spare starts as 0xEE, so code bytes left unwritten would show up in the result. Only the
    // first chunk's four bytes, at spare offset 8, are returned; the chunk should be 256 bytes
    // long.
    Bytes page(2176, 0xFF), spare(128, 0xEE);
    std::copy(chunk.begin(), chunk.end(), page.begin());
    BBMgr_MTK_WSP::WriteSpareCode(page.data(), spare.data());
    return Bytes(spare.begin() + 8, spare.begin() + 12);
}

TEST(WspSpareCode, KnownAnswers)
{
    Bytes first(256, 0), last(256, 0);
    first[0] = 1;
    last[255] = 0x80;
    // Position 0 gives p1 = 0 and p2 = 0x7FF, both stored low byte first. The last bit, position
    // 2047, gives the reverse.
    EXPECT_EQ(Code(first), (Bytes{0x00, 0x00, 0xFF, 0x07}));
    EXPECT_EQ(Code(last), (Bytes{0xFF, 0x07, 0x00, 0x00}));
    // With all 2048 bits set, each position bit is 1 in 1024 of them and 0 in the other 1024. Both
    // counts are even, so everything cancels to zero.
    EXPECT_EQ(Code(Bytes(256, 0xFF)), (Bytes{0, 0, 0, 0}));
}

class Wsp : public testsupport::HostFixture {
protected:
    // A 128-block device of 8-page blocks keeps the full image small.
    testsupport::SchemeGeometry Geo()
    {
        testsupport::SchemeGeometry g;
        g.dev_blocks = g.img_blocks = 128;
        g.pages_per_blk = 8;
        return g;
    }
};

TEST_F(Wsp, ReplacementsAndTablePages)
{
    Image img(128, 8);
    host->SetImage(img.bytes);
    host->SetValue("Bad Block Table Size", 20);
    // Sixteen bytes hold 128 bits, one for each block of this small device.
    host->SetValue("Bit Mask Table Size", 16);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(148).failed());
    // The reserved blocks are disabled so that image data isn't programmed over replacements.
    // Blocks 126 and 127 stay enabled because they carry the table pages.
    EXPECT_FALSE(host->BlockEnabled(1, 106));
    EXPECT_FALSE(host->BlockEnabled(1, 125));
    EXPECT_TRUE(host->BlockEnabled(1, 126));
    EXPECT_TRUE(host->BlockEnabled(1, 127));

    bench.SetFactoryBad(0, 5);
    bench.SetFactoryBad(0, 127);
    bench.SetFactoryBad(1, 9);
    bench.SetFactoryBad(1, 106);  // a bad spare shifts the replacements
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(5), (Phys{106, 5, 5, 5}));
    EXPECT_EQ(bench.Translate(9), (Phys{9, 107, 9, 9}));
    // Block 127 is bad on socket 0, so both table copies move down one block, into 126 and 125.
    // That is why the loop below compares block copy with image block copy + 1.
    EXPECT_EQ(bench.Translate(127), (Phys{126, 127, 127, 127}));
    EXPECT_EQ(bench.Translate(126), (Phys{125, 126, 126, 126}));

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_EQ(bench.Device(0).Page(106, 2), img.PageCopy(5, 2));
    for (u32 copy : {126u, 125u}) {
        SCOPED_TRACE(copy);
        const Bytes p0 = bench.Device(0).Page(copy, 0);
        // Block 5 took 106, so the cursor, stored low byte first, points at 107.
        EXPECT_EQ(p0[12], 107);  // next free replacement block
        EXPECT_EQ(p0[13], 0);
        const Bytes p3 = bench.Device(0).Page(copy, 3);
        // 0xDF is 0xFF without bit 5. The bad block 127 would be the top bit of byte 15, and that
        // byte stays 0xFF: only the data area is recorded.
        EXPECT_EQ(p3[0], 0xDF);  // bit 5 clear
        for (int i = 1; i < 16; ++i)
            EXPECT_EQ(p3[i], 0xFF);
        const Bytes src3 = img.PageCopy(copy + 1, 3);
        EXPECT_EQ(p3[16], src3[16]);
        const Bytes p4 = bench.Device(0).Page(copy, 4);
        // The list has two bytes per bad block, low byte first, and 0xFF after the last one. Block
        // 127 is missing here too.
        EXPECT_EQ(Bytes(p4.begin(), p4.begin() + 4), (Bytes{0x05, 0x00, 0xFF, 0xFF}));
        for (const Bytes* p : {&p0, &p3, &p4})
            for (int c = 0; c < 8; ++c) {
                const auto ref = RefChunk(&(*p)[256 * c]);
                // Two four-byte codes share each 16-byte spare group, at offsets 8 and 12. Chunk 3
                // has its code at 2048 + 16 + 8 + 4 = 2076.
                const u8* at = &(*p)[2048 + 16 * (c / 2) + 8 + 4 * (c % 2)];
                EXPECT_EQ(u32(at[0] | at[1] << 8), ref.first) << c;
                EXPECT_EQ(u32(at[2] | at[3] << 8), ref.second) << c;
            }
        EXPECT_EQ(bench.Device(0).Page(copy, 5), img.PageCopy(copy + 1, 5));
    }
    // DUT 2: cursor after 107, block 9 listed.
    const Bytes d2 = bench.Device(1).Page(126, 4);
    EXPECT_EQ(Bytes(d2.begin(), d2.begin() + 4), (Bytes{0x09, 0x00, 0xFF, 0xFF}));
    // The bad spare 106 was passed over and 107 used, so this socket's cursor is one higher than
    // socket 0's.
    EXPECT_EQ(bench.Device(1).Page(127, 0)[12], 108);
    EXPECT_FALSE(bench.Device(2).Programmed(110, 0));
    bench.Destroy();
    EXPECT_TRUE(host->EndJob().clean());
}

TEST_F(Wsp, SettingsAndOverflow)
{
    {
        // The inner scope ends this bench before the second one is set up on the same host.
        testsupport::SchemeBench bench(*host, Geo());
        host->SetValue("Bad Block Table Size", 20);
        const auto r = bench.Init(148);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->text, "Missing parameter: Bit Mask Table Size");
    }
    host->SetValue("Bit Mask Table Size", 16);
    host->SetValue("Bad Block Table Size", 4);
    host->SetImage(Image(128, 8).bytes);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(148).failed());
    // Three data-area bad blocks need six list bytes: more than the four.
    bench.SetFactoryBad(2, 3);
    bench.SetFactoryBad(2, 4);
    bench.SetFactoryBad(2, 7);
    // An overflow doesn't fail PowerUp as a whole. It is reported as a miscompare for the one
    // socket, with mask 4 = 1 << 2 for socket 2, which the log calls DUT3.
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 4);
    EXPECT_EQ(host->EventLog().back(), "Bad block Table overflow : 3 bad blocks on DUT3 \n");
}

class MtdMp : public testsupport::HostFixture {};

TEST_F(MtdMp, PartitionsAtPhysicalStarts)
{
    // Main bytes in a block of 64 pages. Starts and sizes are given in bytes, so 10 * B means
    // block 10.
    const u32 B = 64 * 2048;
    host->SetValue("Partition 0 Physical Start", 0);
    host->SetValue("Partition 0 Data Size", 3 * B + 100);  // the partial block is lost
    host->SetValue("Partition 1 Physical Start", 10 * B);
    host->SetValue("Partition 1 Data Size", 2 * B);
    // Without a physical start the partition's four image blocks, 5 to 8, are disabled, but they
    // still count: partition 4 begins at image block 9.
    host->SetValue("Partition 3 Data Size", 4 * B);  // unused, still moves the rest
    host->SetValue("Partition 4 Physical Start", 20 * B);
    host->SetValue("Partition 4 Data Size", 1 * B);
    host->SetImage(Image(12, 64).bytes);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(213).failed());
    bench.SetFactoryBad(1, 1);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(2), (Phys{2, 3, 2, 2}));
    // Bad block 1 lies in partition 0, yet partition 1 also moves, from 10 to 11 on socket 1. The
    // shift carries over into later partitions.
    EXPECT_EQ(bench.Translate(3), (Phys{10, 11, 10, 10}));
    EXPECT_EQ(bench.Translate(4), (Phys{11, 12, 11, 11}));
    EXPECT_EQ(bench.Translate(9), (Phys{20, 21, 20, 20}));
    EXPECT_FALSE(host->BlockEnabled(1, 5));
    EXPECT_FALSE(host->BlockEnabled(1, 8));
    EXPECT_TRUE(host->BlockEnabled(1, 9));
    // The partitions cover image blocks 0 to 9, so the last two of the 12 are disabled.
    EXPECT_FALSE(host->BlockEnabled(1, 10));
    std::array<u32, 4> phys{};
    // Block 6 belongs to the unused partition, so it has no physical place and its translation
    // must fail.
    const auto r = bench.TranslateOp(6, phys);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
    int lines = 0;
    // rfind with position 0 matches only at the start of a line. Partitions 0, 1 and 4 are logged;
    // the unused one is not.
    for (const auto& l : host->EventLog())
        lines += l.rfind("Partition #", 0) == 0;
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(host->EventLog()[1], "Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#3\n");
}

}  // namespace
