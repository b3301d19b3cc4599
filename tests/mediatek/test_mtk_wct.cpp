// "MTK WCT/SE2/CS5 Style" end to end on the scheme bench: settings, the
// per-socket maps, the rewritten table pages and their spare codes, read
// back from the bench's devices.
#include <gtest/gtest.h>

#include <string>

#include "host_fixture.h"
#include "mtk_image.h"
#include "scheme_bench.h"

namespace {

using namespace mtktest;

constexpr u32 kWct = 178;
constexpr u32 kNone = 0xFFFFFFFF;

struct PartSet {
    u32 start, size, attr, max_blks;
};

class MtkWct : public testsupport::HostFixture {
protected:
    void Parts(const std::vector<PartSet>& parts)
    {
        host->SetValue("Max Partitions", u32(parts.size()));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string b = "MTK Partition " + std::to_string(i) + " ";
            host->SetValue(b + "Start", parts[i].start);
            host->SetValue(b + "Size", parts[i].size);
            host->SetValue(b + "Attribute", parts[i].attr);
            host->SetValue(b + "Max Blks", parts[i].max_blks);
        }
    }

    // Checks the version-1 codes and checksum of a rewritten data page.
    static void ExpectDataSpareV1(const Bytes& page)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bytes(page.begin() + 2048 + 44 + 4 * i, page.begin() + 2048 + 48 + 4 * i),
                      mtkref::EccV1(&page[512 * i]))
                << "sector " << i;
        const u32 sum = mtkref::SpareSum(&page[2048], 128);
        EXPECT_EQ(page[2048 + 126], u8(sum));
        EXPECT_EQ(page[2048 + 127], u8(sum >> 8));
    }
};

// Layout code 2 with FMD 4: five code partitions (the third placed by its
// predecessor's maximum), a two-region file system, bad blocks in the code
// area and at a region start.
class MtkWctFmd4 : public MtkWct {
protected:
    static constexpr u32 kPpb = 4;
    static constexpr u32 kMapBlock = 17;  // pattern page 0, map table page 1
    static constexpr u32 kFsL = 20, kFsP = 100, kFiles = 300;

    testsupport::SchemeGeometry Geo()
    {
        testsupport::SchemeGeometry g;
        g.pages_per_blk = kPpb;
        return g;
    }

    void SetUpJob(Image& img)
    {
        Parts({{2, 2, 0, 0}, {4, 1, 0, 0}, {5, 3, 1, 0}, {8, 4, 1, 6}, {14, 2, 2, 0}});
        host->SetValue("Feature set", 2);
        host->SetValue("FMD Version", 0x400);
        host->SetValue("ECC Version", 1);
        const u32 map_at = u32(img.Offset(kMapBlock, 1));
        host->SetValue("Map Table Offset", map_at);
        host->SetValue("FielSystem Start Block", kFsL);
        host->SetValue("FielSystem Start Physical Block", kFsP);
        host->SetValue("FileSystem Physical number of Blocks", 512);
        img.Word(map_at, kFiles);
        for (u32 j = 0; j < kFiles; ++j)
            img.Word(map_at + 4 + 4 * j, j);
        host->SetImage(img.bytes);
    }
};

TEST_F(MtkWctFmd4, MapsTablesAndPatternPagesPerSocket)
{
    Image img(kFsL + kFiles + 2, kPpb);
    SetUpJob(img);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kWct).failed());
    bench.SetFactoryBad(0, 1);
    bench.SetFactoryBad(0, 100);
    bench.SetFactoryBad(1, 9);
    ASSERT_FALSE(bench.PowerUp().failed());

    // Code partitions: skip-mapped up to partition 3, then placed from a base.
    const std::vector<std::array<u32, 4>> code = {
        {0, 0, 0, 0}, {2, 1, 1, 1}, {3, 2, 2, 2}, {4, 3, 3, 3}, {5, 4, 4, 4},
        {6, 5, 5, 5}, {7, 6, 6, 6}, {8, 7, 7, 7}, {9, 8, 8, 8}, {10, 10, 9, 9},
    };
    for (u32 L = 2; L <= 11; ++L)
        EXPECT_EQ(bench.Translate(L), code[L - 2]) << L;
    EXPECT_EQ(bench.Translate(14), (std::array<u32, 4>{13, 12, 12, 12}));  // base + 6
    // File system: region 0 led by its pattern block.
    EXPECT_EQ(bench.Translate(kFsL + kFiles), (std::array<u32, 4>{101, 100, 100, 100}));
    EXPECT_EQ(bench.Translate(kFsL), (std::array<u32, 4>{102, 101, 101, 101}));
    // DUT 1 lost a block in region 0, so its 244th file goes to region 1.
    EXPECT_EQ(bench.Translate(kFsL + 243), (std::array<u32, 4>{357, 344, 344, 344}));
    EXPECT_EQ(bench.Translate(kFsL + kFiles + 1), (std::array<u32, 4>{356, 356, 356, 356}));
    // Blocks without data have no physical block and are not programmed.
    EXPECT_EQ(bench.Translate(0), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
    EXPECT_FALSE(host->BlockEnabled(1, 0));
    EXPECT_FALSE(host->BlockEnabled(1, 16));
    EXPECT_FALSE(host->BlockEnabled(1, kFsL + kFiles + 2));
    EXPECT_TRUE(host->BlockEnabled(1, kFsL + kFiles + 1));

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    // Boot header: slot 1 of each record names logical block 3's block.
    for (int s = 0; s < 2; ++s) {
        const Bytes page = bench.Device(s).Page(s == 0 ? 0 : 0, 0);
        const Bytes want_src = img.PageCopy(2, 0);
        for (int rec = 0; rec < 8; ++rec) {
            EXPECT_EQ(page[64 * rec + 50], s == 0 ? 2 : 1);
            EXPECT_EQ(page[64 * rec + 51], 0);
            for (int j = 52; j < 62; ++j)
                EXPECT_EQ(page[64 * rec + j], 0);
            EXPECT_EQ(page[64 * rec + 0], want_src[64 * rec]);
        }
        ExpectDataSpareV1(page);
    }

    // FOTA block (partition 1, block 4 -> DUT 1 physical 3).
    const Bytes hdr = bench.Device(0).Page(3, 0);
    EXPECT_EQ(std::string(hdr.begin(), hdr.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    const Bytes src_hdr = img.PageCopy(4, 0);
    EXPECT_EQ(Bytes(hdr.begin() + 31, hdr.end()), Bytes(src_hdr.begin() + 31, src_hdr.end()));

    const Bytes space = bench.Device(0).Page(3, 1);
    EXPECT_EQ(mtkref::LE32(&space[4]), 3u);
    // Partition 2 (5..7), 3 (8..11, max 6), 4 (14..15) on DUT 1.
    const u32 want[9] = {4, 6, 6, 7, 10, 12, 13, 14, 14};
    for (int w = 0; w < 9; ++w)
        EXPECT_EQ(mtkref::LE32(&space[8 + 4 * w]), want[w]) << w;
    for (int i = 8 + 36; i < 128; ++i)
        EXPECT_EQ(space[i], 0) << i;
    for (int i = 128; i < 144; ++i)
        EXPECT_EQ(space[i], 0xFF);
    for (int i = 144; i < 268; ++i)
        EXPECT_EQ(space[i], 0) << i;
    u32 sum = 0;
    for (int w = 0; w < 67; ++w)
        sum += mtkref::LE32(&space[4 * w]);
    EXPECT_EQ(mtkref::LE32(&space[268]), sum);
    ExpectDataSpareV1(space);

    const Bytes list = bench.Device(1).Page(2, 2);
    EXPECT_EQ(mtkref::LE32(&list[8]), 3u);
    EXPECT_EQ(std::string(&list[12], &list[16]), "ENFB");
    EXPECT_EQ(mtkref::LE32(&list[24]), 6u);
    EXPECT_EQ(std::string(&list[28], &list[32]), "ENFB");
    EXPECT_EQ(mtkref::LE32(&list[40]), 12u);
    EXPECT_EQ(std::string(&list[44], &list[48]), "RESB");
    EXPECT_EQ(mtkref::LE32(&list[56]), 0u);
    EXPECT_EQ(mtkref::LE32(&list[160]), 3u);
    ExpectDataSpareV1(list);

    // Block map of partition 3 (its first block 8; DUT 2 physical 6): the
    // blocks 9 .. 12 of the partition (12 lies behind it, unmapped).
    const Bytes bmap = bench.Device(1).Page(6, 0);
    EXPECT_EQ(mtkref::LE32(&bmap[0]), 7u);
    EXPECT_EQ(mtkref::LE32(&bmap[4]), 8u);
    EXPECT_EQ(mtkref::LE32(&bmap[8]), 10u);
    EXPECT_EQ(mtkref::LE32(&bmap[12]), 0xFFFFFFFFu);
    const Bytes src_map = img.PageCopy(8, 0);
    EXPECT_EQ(Bytes(bmap.begin() + 16, bmap.begin() + 2048), Bytes(src_map.begin() + 16, src_map.begin() + 2048));
    ExpectDataSpareV1(bmap);
    EXPECT_EQ(bench.Device(1).Page(6, 1), img.PageCopy(8, 1));
    // Partition 2 lies below the first block-map partition of layout 2.
    EXPECT_EQ(bench.Device(1).Page(3, 0), img.PageCopy(5, 0));

    // Pattern pages: the image's pattern page with the region's bad count + 12.
    for (int s = 0; s < 2; ++s) {
        const Bytes pat = bench.Device(s).Page(s == 0 ? 101 : 100, 0);
        const u32 v = (s == 0 ? 1 : 0) + 12;
        Bytes want_pat = img.PageCopy(kMapBlock, 0);
        mtkref::PutLE32(&want_pat[64], v);
        mtkref::PutLE32(&want_pat[320], v);
        EXPECT_EQ(Bytes(pat.begin(), pat.begin() + 2048), Bytes(want_pat.begin(), want_pat.begin() + 2048));
        EXPECT_EQ(mtkref::LE32(&pat[2048 + 4]), v);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bytes(pat.begin() + 2048 + 8 + 16 * i, pat.begin() + 2048 + 12 + 16 * i),
                      mtkref::EccV1(&pat[512 * i]));
    }
    // Ordinary pages pass unchanged to their blocks.
    EXPECT_EQ(bench.Device(0).Page(102, 1), img.PageCopy(kFsL, 1));
    EXPECT_EQ(bench.Device(0).Page(357, 3), img.PageCopy(kFsL + 243, 3));
    EXPECT_FALSE(bench.Device(0).Programmed(100, 2));
    bench.Destroy();
    EXPECT_TRUE(host->EndJob().clean());
}

TEST_F(MtkWctFmd4, SocketShortOfFileSystemBlocksIsReported)
{
    Image img(kFsL + kFiles + 2, kPpb);
    SetUpJob(img);
    host->SetValue("FileSystem Physical number of Blocks", 256 + 255);  // one region
    host->SetValue("Map Table Offset", u32(img.Offset(kMapBlock, 1)));
    img.Word(img.Offset(kMapBlock, 1), 240);
    host->SetImage(img.bytes);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kWct).failed());
    for (u32 b = 0; b < 5; ++b)
        bench.SetFactoryBad(2, 110 + b);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 4);
    bool logged = false;
    for (const auto& l : host->EventLog())
        logged |= l == "Found too many bad blocks in FS area: 5, on DUT2, max allowed is 4 \n";
    EXPECT_TRUE(logged);
}

TEST_F(MtkWct, SettingAndImageErrors)
{
    struct Case {
        const char* what;
        std::function<void(sim::SimHost&)> set;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"no partitions", [](sim::SimHost& h) { h.SetValue("Max Partitions", 0); },
         "Image Error: Number of Partitions set to 0."},
        {"more than the table", [](sim::SimHost& h) { h.SetValue("Max Partitions", 17); },
         "Image Error: Number of Partitions exceeds 16."},
        {"start beyond device", [](sim::SimHost& h) { h.SetValue("MTK Partition 1 Start", 1025); },
         "Partition Address exceeds device size."},
        {"map table beyond image",
         [](sim::SimHost& h) {
             h.SetValue("FielSystem Start Block", 10);
             h.SetValue("Map Table Offset", 0x7FFFFFF0);
         },
         "Image Error: invalid Map Table block count."},
        {"file-system blocks beyond device",
         [](sim::SimHost& h) {
             h.SetValue("FielSystem Start Block", 10);
             h.SetValue("Map Table Offset", 2176);
             h.Image()[2176] = 0xFF;
             h.Image()[2177] = 0xFF;
         },
         "Image Error: invalid Map Table block count."},
        {"U-Image not last",
         [](sim::SimHost& h) {
             h.SetValue("Feature set", 1);
             h.SetValue("Map Table Offset", 2 * 2176);
             h.SetValue("MTK Partition 0 Attribute", 0x10);
             h.SetValue("MTK Partition 2 Attribute", 0x04);
         },
         "U-Image is not the last code image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ResetProgrammer();
        host = std::make_unique<sim::SimHost>();
        Bind();
        Parts({{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 2, 0, 0}});
        host->SetValue("Feature set", 3);
        host->SetImage(Image(8, 64).bytes);
        c.set(*host);
        testsupport::SchemeBench bench(*host);
        const auto r = bench.Init(kWct);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
    }
}

}  // namespace
