// "MTK WCT/SE2/CS5 Style V310": the IM file's checks, the per-socket
// placement, the rewritten pages in 528-byte sectors with their BCH code
// (checked by syndromes computed apart from the encoder), the remark block
// and the detection of devices programmed before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../codes/reference.h"
#include "bbm/schemes/mediatek/BBMgr_MTK_WCT_V310.h"
#include "bbm/schemes/mediatek/mtk_bch.h"
#include "host_fixture.h"
#include "mtk_image.h"
#include "scheme_bench.h"

namespace {

using namespace mtktest;
using Phys = std::array<u32, 4>;

constexpr u32 kV310 = 232;

// Syndromes S1, S3, S5, S7 of a sector's 4,212-bit codeword.
bool CodewordValid(const u8* sector)
{
    // The field has 2^13 elements, reduced by x^13 + x^4 + x^3 + x + 1 (0x201B).
    const ref::Field f(13, 0x201B);
    std::vector<long> powers;
    // Bits are taken low bit first, and bit 0 of byte 0 is the highest power, x^4211. The 4,212
    // bits are 520 bytes of content (4,160 bits) and 52 code bits, which end in the middle of byte
    // 526.
    for (int n = 0; n < 4212; ++n)
        if (sector[n / 8] >> (n % 8) & 1)
            powers.push_back(4211 - n);
    // Odd syndromes are enough: in a binary code S2, S4 and S6 are squares of earlier ones and
    // vanish with them.
    for (int i : {1, 3, 5, 7})
        if (ref::EvalBinary(f, powers, i) != 0)
            return false;
    return true;
}

// The code bytes of a sector, together with the twelve bits behind the code that it does not
// cover.
Bytes Tail(const Bytes& sector)
{
    return Bytes(sector.begin() + 520, sector.begin() + 528);
}

TEST(MtkSectorBch, KnownAnswersAndSyndromes)
{
    Bytes ff(528, 0xFF);
    mtk::make_ecc_512_4bit_v31(ff.data());
    EXPECT_EQ(Tail(ff), (Bytes{0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}));
    Bytes one(528, 0);
    one[0] = 1;
    mtk::make_ecc_512_4bit_v31(one.data());
    EXPECT_EQ(Tail(one), (Bytes{0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F, 0x0E, 0x00}));
    Bytes zero(528, 0);
    // An all-zero sector has an all-zero code, so what is left in the tail shows which bits the
    // encoder keeps: the high half of byte 526 and the whole of byte 527.
    zero[526] = 0xA0;
    zero[527] = 0x5C;
    mtk::make_ecc_512_4bit_v31(zero.data());
    EXPECT_EQ(Tail(zero), (Bytes{0, 0, 0, 0, 0, 0, 0xA0, 0x5C}));
    Bytes d(528);
    for (int i = 0; i < 528; ++i)
        d[i] = u8(i * 131 + 7);
    mtk::make_ecc_512_4bit_v31(d.data());
    EXPECT_TRUE(CodewordValid(d.data()));
    EXPECT_TRUE(CodewordValid(ff.data()));
    // A single flipped bit must break the syndromes, otherwise the checks above would prove
    // nothing.
    d[100] ^= 4;
    EXPECT_FALSE(CodewordValid(d.data()));
}

TEST(MtkSectorBch, PageConvertsIntoWholeSectors)
{
    Bytes flat(2176), out(2176, 0xEE);
    for (int i = 0; i < 2176; ++i)
        flat[i] = u8(i * 3);
    // Sector i is written at 528 * i as 512 data bytes followed by 16 spare bytes from 2048 + 16 *
    // i. Four sectors take 2,112 bytes, so the last 64 bytes of the output are not touched.
    mtk::ConvertFormat(out.data(), flat.data(), 2048, 2176);
    EXPECT_EQ(Bytes(out.begin() + 528, out.begin() + 1040), Bytes(flat.begin() + 512, flat.begin() + 1024));
    EXPECT_EQ(Bytes(out.begin() + 1040, out.begin() + 1056), Bytes(flat.begin() + 2064, flat.begin() + 2080));
    EXPECT_EQ(Bytes(out.begin() + 2112, out.end()), Bytes(64, 0xEE));
}

// An IM file on a test device of 4-page blocks (8 KiB of data per block).
struct ImFile {
    // Four pages of 2 KiB give the 8 KiB that block_kb states; the three values have to be changed
    // together.
    static constexpr u32 kPpb = 4;
    Image img{20, kPpb};
    // Offsets in the file, counted with the spare areas: the boot and image tables share page 1 of
    // block 0, 64 bytes apart, and the control table has page 2. The boot table therefore has room
    // for four 16-byte records.
    u32 boot_at, image_at, ctrl_at;
    // A record is the first image block, the block count, flags, and the number of blocks to
    // reserve, where 0 reserves just the count.
    std::vector<std::array<u32, 4>> boot = {{1, 2, 0, 0}, {3, 1, 0, 2}};
    // Record 0 counts three blocks although the file holds two, 4 and 5, before record 1 starts at
    // 6; the third is the spare that a bad block is replaced from. Record 2 has two blocks and
    // reserves four.
    std::vector<std::array<u32, 4>> images = {{4, 3, 0, 0}, {6, 3, 0x01, 0}, {9, 2, 0x40, 4}, {12, 6, 0x04, 0}};
    u32 feature = 0, fdm = 0x500, ecc = 3, imex = 1, page = 2048, block_kb = 8;

    ImFile()
    {
        // Every page's bad-block indicator reads good.
        for (u32 b = 0; b < 20; ++b)
            for (u32 p = 0; p < kPpb; ++p) {
                img.Page(b, p)[2048] = 0xFF;
                img.Page(b, p)[2049] = 0xFF;
            }
        boot_at = u32(img.Offset(0, 1));
        image_at = boot_at + 64;
        ctrl_at = u32(img.Offset(0, 2));
    }
    // Writes the header and tables from the current member values into img and returns the bytes.
    // Members must be changed before the call, and pages taken from img afterwards are the ones
    // the scheme was given.
    Bytes Build()
    {
        u8* h = img.Page(0, 0);
        h[0] = u8(page);
        h[1] = u8(page >> 8);
        h[2] = u8(block_kb);
        h[3] = 0;
        h[8] = 8;
        h[9] = u8(feature);
        h[10] = h[11] = 0;
        h[12] = u8(fdm);
        h[13] = u8(fdm >> 8);
        h[14] = u8(ecc);
        h[15] = 0;
        mtkref::PutLE32(h + 16, imex);
        mtkref::PutLE32(h + 32, boot_at);
        mtkref::PutLE32(h + 36, image_at);
        mtkref::PutLE32(h + 40, ctrl_at);
        h[44] = u8(boot.size());
        h[45] = 0;
        h[46] = u8(images.size());
        h[47] = 0;
        auto table = [&](u32 at, const std::vector<std::array<u32, 4>>& t) {
            if (at + 16 * t.size() > img.bytes.size())
                return;  // a table placed outside the file on purpose
            for (std::size_t i = 0; i < t.size(); ++i)
                for (int w = 0; w < 4; ++w)
                    img.Word(at + 16 * i + 4 * w, t[i][w]);
        };
        table(boot_at, boot);
        table(image_at, images);
        // The control table starts with its word count, and the 40 words follow.
        img.Word(ctrl_at, 40);
        for (u32 i = 0; i < 40; ++i)
            img.Word(ctrl_at + 4 + 4 * i, i);
        img.Word(img.Offset(4, 0) + 20, 1);  // two CBR blocks
        // File-system region at block 12: one lead block, a two-page table.
        const std::size_t r = img.Offset(12, 0);
        const u32 words[12] = {1, 2, 8, 4, 0, 4, 0, 2048 + 100, 0, 0, 0, 0};
        for (int w = 0; w < 12; ++w)
            img.Word(r + 4 * w, words[w]);
        // The region's own list of device blocks follows its 48-byte header. An entry has the
        // block number in the upper 24 bits and a tag in the low byte.
        const u32 list[8] = {100, 101, 102, 103, 104, 105, 106, 107};
        const u32 tags[8] = {0, 1, 0, 1, 1, 0, 0, 0};
        for (int k = 0; k < 8; ++k)
            img.Word(r + 48 + 4 * k, list[k] << 8 | tags[k]);
        return img.bytes;
    }
};

class MtkImFile : public testsupport::HostFixture {
protected:
    testsupport::SchemeGeometry Geo()
    {
        testsupport::SchemeGeometry g;
        g.pages_per_blk = ImFile::kPpb;
        return g;
    }
    // The page as a socket should hold it when the scheme does not rewrite it. The 0xFF fill
    // matters because the conversion leaves the last 64 bytes alone.
    Bytes Sectors(const Bytes& flat)
    {
        Bytes out(flat.size(), 0xFF);
        mtk::ConvertFormat(out.data(), flat.data(), 2048, u32(flat.size()));
        return out;
    }
    static void ExpectCoded(const Bytes& page)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(CodewordValid(&page[528 * i])) << "sector " << i;
    }
};

TEST_F(MtkImFile, PlacementPagesAndRemarkBlock)
{
    ImFile f;
    host->SetImage(f.Build());
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kV310).failed());
    // Each bad block hits a different mechanism: 5 the CBR pair, 8 an ordinary image, and 101 the
    // file-system region's block list.
    bench.SetFactoryBad(1, 5);
    bench.SetFactoryBad(2, 8);
    bench.SetFactoryBad(3, 101);
    ASSERT_FALSE(bench.PowerUp().failed());

    // Image block 0 holds the header and tables and is not placed as data: it shares the last
    // device block with blocks no record covers, such as 19. Boot data thus starts at device block
    // 0 with image block 1.
    EXPECT_EQ(bench.Translate(0), (Phys{1023, 1023, 1023, 1023}));
    EXPECT_EQ(bench.Translate(1), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(3), (Phys{2, 2, 2, 2}));
    EXPECT_EQ(bench.Translate(5), (Phys{5, 6, 5, 5}));  // CBR replaced from the spares
    // Bad block 5 on socket 1 uses up the spare of image 0, so image 1 does not move there. Bad
    // block 8 on socket 2 has no spare and shifts image 1 and the image behind it by one.
    EXPECT_EQ(bench.Translate(7), (Phys{8, 8, 9, 8}));
    // Image 2 has flag 0x40 and is stored with its first block last: image block 10 takes index 10
    // and block 9 takes index 11.
    EXPECT_EQ(bench.Translate(9), (Phys{11, 11, 12, 11}));  // rotated image
    EXPECT_EQ(bench.Translate(10), (Phys{10, 10, 11, 10}));
    EXPECT_EQ(bench.Translate(13), (Phys{107, 107, 107, 107}));  // table block
    // Image blocks 14 and up follow the list from 100, so block 15 belongs at 101. On socket 3
    // that block is bad and 104 takes its place.
    EXPECT_EQ(bench.Translate(15), (Phys{101, 101, 101, 104}));  // listed block replaced
    EXPECT_EQ(bench.Translate(19), (Phys{1023, 1023, 1023, 1023}));
    EXPECT_FALSE(host->BlockEnabled(1, 12));  // the region's lead block
    EXPECT_TRUE(host->BlockEnabled(1, 13));

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto page_of = [&](int s, u32 log, u32 page) { return bench.Device(s).Page(bench.Translate(log)[s], page); };

    // BRLYT: boot record 1 from allocation index 2, two reserved blocks.
    const Bytes brlyt = page_of(0, 1, 1);
    // These fields count pages, four to a block: index 2 starts at page 8, and with two blocks
    // reserved the range ends at page 16. Offsets below 512 can be read directly, since sector 0
    // keeps its data in place.
    EXPECT_EQ(mtkref::LE32(&brlyt[12]), 8u);
    EXPECT_EQ(mtkref::LE32(&brlyt[16]), 16u);
    EXPECT_EQ(mtkref::LE32(&brlyt[28]), 8u);
    EXPECT_EQ(mtkref::LE32(&brlyt[32]), 16u);
    ExpectCoded(brlyt);

    const Bytes cbr = page_of(0, 4, 0);
    EXPECT_EQ(mtkref::LE32(&cbr[64]), 4u);
    ExpectCoded(cbr);
    const Bytes list = page_of(0, 4, 2);
    // Image 0 by blocks: three of them, from 4 to 6.
    const u32 want_list[] = {3, 4, 6};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mtkref::LE32(&list[20 + 4 * i]), want_list[i]);
    // Page ranges again: image 1 has indexes 7-9, pages 28 to 39, and image 2 has its four
    // reserved indexes 10-13, pages 40 to 55.
    EXPECT_EQ(mtkref::LE32(&list[52]), 28u);
    EXPECT_EQ(mtkref::LE32(&list[56]), 39u);
    EXPECT_EQ(mtkref::LE32(&list[68]), 40u);
    EXPECT_EQ(mtkref::LE32(&list[72]), 55u);
    ExpectCoded(list);
    // DUT 3's image 1 starts one index later (block 8 bad).
    const Bytes list2 = page_of(2, 4, 2);
    EXPECT_EQ(mtkref::LE32(&list2[56]), 43u);
    EXPECT_EQ(mtkref::LE32(&list2[68]), 44u);

    // Space page: entries for images 1 and 2, no 0x10 or 0x80 image.
    const Bytes space = page_of(0, 4, 3);
    // Three words for each image: first block, last block and last reserved block. Image 1
    // reserves nothing extra, so 9 stands twice; image 2 ends at 11 but reserves up to 13.
    const u32 want_space[] = {7, 9, 9, 10, 11, 13};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mtkref::LE32(&space[8 + 4 * i]), want_space[i]) << i;
    for (int w = 32; w < 36; ++w)
        EXPECT_EQ(mtkref::LE32(&space[4 * w]), 0xFFFFFFFFu);
    // The checksum covers the words the image supplied (read from the
    // sectors: words 0..127 in sector 0, the rest in sector 1 from 528).
    Bytes main(2048);
    for (int i = 0; i < 4; ++i)
        std::copy(space.begin() + 528 * i, space.begin() + 528 * i + 512, main.begin() + 512 * i);
    // The sum takes words 0 to 66 and wraps at 32 bits; it is stored in word 67, byte 268.
    u32 sum = 0;
    for (int w = 0; w < 67; ++w)
        sum += mtkref::LE32(&main[4 * w]);
    EXPECT_EQ(mtkref::LE32(&main[268]), sum);

    // Mapping table of image 1: allocation indexes of blocks 7, 8, 9.
    const Bytes map = page_of(0, 6, 0);
    EXPECT_EQ(mtkref::LE32(&map[0]), 8u);
    EXPECT_EQ(mtkref::LE32(&map[4]), 9u);
    // The third entry is 11 and not 10 because image block 9 is the rotated one.
    EXPECT_EQ(mtkref::LE32(&map[8]), 11u);
    ExpectCoded(map);
    EXPECT_EQ(page_of(0, 6, 1), Sectors(f.img.PageCopy(6, 1)));  // beyond the table
    EXPECT_EQ(page_of(1, 16, 2), Sectors(f.img.PageCopy(16, 2)));

    // File-system table: only DUT 4 had a replacement.
    const Bytes t0 = page_of(3, 13, 0);
    EXPECT_EQ(t0[2], 2);
    EXPECT_EQ(t0[3], 0);
    ExpectCoded(t0);
    const Bytes t1 = page_of(3, 13, 1);
    // Byte 2,134 of the table is in its second page, at 2,134 - 2,048 = 86.
    EXPECT_EQ(t1[86], 3);  // counter of tag 1 at table byte 2,134
    EXPECT_EQ(t1[87], 0);
    ExpectCoded(t1);
    EXPECT_EQ(page_of(0, 13, 0), Sectors(f.img.PageCopy(13, 0)));

    // The remark block.
    const Bytes remark = bench.Device(0).Page(1023, 0);
    EXPECT_EQ(std::string(remark.begin(), remark.begin() + 14), "REMARKED BLOCK");
    EXPECT_EQ(remark[14], 0xFF);
    // Byte 0x200 is the first spare byte of sector 0. Without a setting the mark is 0x1234, stored
    // low byte first.
    EXPECT_EQ(remark[0x200], 0x34);
    EXPECT_EQ(remark[0x201], 0x12);
    EXPECT_EQ(bench.Device(0).Page(1023, 1), Bytes(2176, 0xFF));
    bench.Destroy();
    EXPECT_TRUE(host->EndJob().clean());
}

TEST_F(MtkImFile, TablesSkipTheSpareAreas)
{
    ImFile f;
    host->SetImage(f.Build());
    testsupport::SchemeBench bench(*host, Geo());
    ASSERT_FALSE(bench.Init(kV310).failed());
    // The cast relies on Init having made the scheme for kV310; with another number it would be
    // undefined behaviour.
    auto* scheme = static_cast<BBMgr_MTK_WCT_V310*>(bench.Scheme());
    Bytes got(80);
    // The read starts 40 bytes before the end of page 1's data, so 80 bytes need a step over the
    // spare area. The lambda turns success into 0 for RunOperation.
    const auto r = host->RunOperation(
        [&] { return scheme->GetImageData(f.img.Offset(0, 1) + 2008, got.data(), 80, true, true) ? 0 : 1; });
    ASSERT_FALSE(r.failed());
    const Bytes p1 = f.img.PageCopy(0, 1), p2 = f.img.PageCopy(0, 2);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 40), Bytes(p1.begin() + 2008, p1.begin() + 2048));
    EXPECT_EQ(Bytes(got.begin() + 40, got.end()), Bytes(p2.begin(), p2.begin() + 40));
    // An offset inside a spare area continues at the next page.
    const auto r2 = host->RunOperation(
        [&] { return scheme->GetImageData(f.img.Offset(0, 1) + 2100, got.data(), 8, true, true) ? 0 : 1; });
    ASSERT_FALSE(r2.failed());
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 8), Bytes(p2.begin(), p2.begin() + 8));
}

TEST_F(MtkImFile, ReprogrammedDevicesAreRecognised)
{
    ImFile f;
    host->SetImage(f.Build());
    host->SetValue("bad block detection", 2);
    host->SetValue("MTK: Rmark pattern BI", 0x5AA5);
    // A smaller device keeps the page-check scan short.
    testsupport::SchemeGeometry g = Geo();
    // 128 blocks still hold everything the file places: the region's list ends at 107, and the
    // remark block becomes the last block, 127.
    g.dev_blocks = g.img_blocks = 128;
    testsupport::SchemeBench bench(*host, g);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kV310).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    // All four devices are blank at this first power-up, so none may be reported.
    EXPECT_TRUE(host->MisCompares().empty());
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_EQ(bench.Device(0).Page(127, 0)[0x200], 0xA5);

    // Block 50 of DUT 2 now carries a bad indicator; DUT 3 is a fresh device.
    // (One byte off 0xFF alone would not count: both must differ.)
    Bytes bad(2176, 0xFF);
    bad[0x200] = 0;
    bad[0x201] = 0x12;
    bench.Device(1).Program(50, 0, bad.data(), 2176);
    // Clearing one device gives a mix of programmed and fresh sockets, which is what the next
    // power-up has to report.
    bench.Device(2).Clear();
    host->ClearLogs();
    ASSERT_FALSE(bench.PowerUp().failed());
    bool logged = false;
    for (const auto& l : host->EventLog())
        logged |= l == "BYTE 11 will to disable re-program ones\n";
    EXPECT_TRUE(logged);
    ASSERT_FALSE(host->MisCompares().empty());
    EXPECT_EQ(host->MisCompares()[0].op, AlgorithmTypes::PROGRAM);
    // 11 is 1 + 2 + 8: the three sockets programmed before are reported, not the fresh one.
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 11);

    // Without the fresh device: the marks are used, the remark block is good.
    // (A new device set: the host takes the failed sockets back.)
    host->RestoreSockets();
    bench.SetActiveDuts(0xB);
    host->SocketStateSet(4, 2);
    host->ClearLogs();
    ASSERT_FALSE(bench.PowerUp().failed());
    const auto& bb = bench.BadBlockBytes();
    // The entry is a socket mask, and 2 stands for socket 1, where the indicator was written.
    EXPECT_EQ(bb[50], 2);
    EXPECT_EQ(bb[127], 0);
    for (const auto& l : host->EventLog())
        EXPECT_EQ(l.find("Use BBMARK_DEFAULT"), std::string::npos) << l;
}

TEST_F(MtkImFile, RefusedFiles)
{
    struct Case {
        const char* what;
        // Applied to a fresh ImFile before Build, so a case can change a header field, a table
        // record or a table's offset.
        std::function<void(ImFile&)> change;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"ECC version 2", [](ImFile& f) { f.ecc = 2; }, "IM File is not supported"},
        {"feature set 1", [](ImFile& f) { f.feature = 1; }, "IM File is not supported"},
        {"4 KiB pages", [](ImFile& f) { f.page = 4096; }, "IM File is unmatch with device"},
        {"image over block 0",
         [](ImFile& f) {
             // The record now starts at block 0, which holds the file's header and tables.
             f.boot[0] = {0, 2, 0, 0};
         },
         "DummyBlk shouldn't be programmed!"},
        {"regions beyond the image", [](ImFile& f) { f.images[3][1] = 4; }, "IM File Error.\n"},
        {"B-Image not last", [](ImFile& f) { f.images[1][2] = 0x80; }, "B-Image is not the last code image"},
        {"U-Image without B-Image", [](ImFile& f) { f.images[1][2] = 0x10; }, "U-Image is not the last code image"},
        {"image beyond the device",
         [](ImFile& f) {
             // Blocks 1020 to 1027 would run past the device's 1,024 blocks.
             f.images[2] = {1020, 8, 0, 0};
         },
         "IM File Error: invalid mImage table."},
        {"table beyond the file", [](ImFile& f) { f.image_at = 0x7FFFFF00; }, "Invalid parameter for GetImageData.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a reset programmer, a new host bound to it and a new file, so a refusal
        // cannot carry over to the next case.
        testsupport::ResetProgrammer();
        host = std::make_unique<sim::SimHost>();
        Bind();
        ImFile f;
        c.change(f);
        host->SetImage(f.Build());
        testsupport::SchemeBench bench(*host, Geo());
        const auto r = bench.Init(kV310);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
    }
}

}  // namespace
