// "Skip BBT With 7ByteECC" (id 305) on a test-only device of 128 blocks x
// 64 pages x (2048 + 64) bytes, programmed and verified by the NAND
// algorithm on four sockets with factory bad blocks: boot pages, list
// pages and the moved image blocks read from the devices and compared with
// pages built here, each changed page's code checked by a syndrome decoder
// written here; a second power-up of the devices, their factory marks
// gone, finds the bad blocks in the list pages.  Read-back rules, the
// second list area and the refusals on a bench.
#include <cstring>

#include "bbm/schemes/skip_tables/BBMgr_Skip_BBT_with_7ByteECC.h"
#include "skiptab_check.h"
#include "tests/support/test_device.h"

namespace {

using namespace skiptab_test;
using testsupport::DeviceConfig;
using testsupport::DeviceDefinition;
using testsupport::DeviceGeometry;
using Scheme = BBMgr_SkipWithBBT7ByteECC;

constexpr u32 kId = 305;
const DeviceGeometry kGeo = {128, 64, 2048, 64, 8};
constexpr u32 kPage = 2112;
constexpr u32 kImageBlocks = 40;

// The n bytes and their 7 code bytes form a codeword of the t = 4 code:
// 52 parity bits, then four 0 bits.
bool Code7Valid(const u8* data, u32 n, const u8* code)
{
    if (code[6] & 0x0F)
        return false;
    std::vector<int> bits;
    AppendMsbBits(bits, data, n);
    AppendMsbBits(bits, code, 7);
    bits.resize(bits.size() - 4);
    return Gf13Codeword(bits, 4);
}

u32 EntryPos(u32 i)
{
    return i < 256 ? 2 * i : 528 + 2 * (i - 256);
}

// The page a device must hold: `want` (the image's page with the scheme's
// fields); when they changed the image's bytes, a valid code at 520 (and
// at 1041 for a second list area), else the image's page itself.
::testing::AssertionResult PageIs(const Bytes& got, Bytes want, const u8* image, bool changed, bool second = false)
{
    if (!changed)
        want.assign(image, image + kPage);
    else if (!Code7Valid(&got[0], 520, &got[520]))
        return ::testing::AssertionFailure() << "code of bytes 0..519";
    else if (second && !Code7Valid(&got[528], 512, &got[1041]))
        return ::testing::AssertionFailure() << "code of bytes 528..1039";
    if (changed)
        std::copy_n(got.begin() + 520, 7, want.begin() + 520);
    if (second)
        std::copy_n(got.begin() + 1041, 7, want.begin() + 1041);
    if (got != want)
        return ::testing::AssertionFailure() << "page differs";
    return ::testing::AssertionSuccess();
}

// The image: boot pages (blocks 0 and 1) naming the list block (0xC9) and
// already holding the fields of a device without bad blocks in 1..3; list
// pages (page 0 of blocks 2 and 3) erased but for the signature BB FF and
// the other list block.
Bytes Image()
{
    Bytes img = nandtest::PatternImage(kImageBlocks, kPage, 64, 2048);
    for (u32 b : {0u, 1u})
        for (u32 p = 0; p < 64; ++p) {
            u8* pg = &img[(b * 64 + p) * kPage];
            const u8 placed[5] = {0x40, 0x00, 0x00, 0x02, 0x03};
            pg[512] = 0xC9;
            std::memcpy(pg + 514, placed, 5);
        }
    for (u32 b : {2u, 3u}) {
        u8* pg = &img[b * 64 * kPage];
        std::fill_n(pg, 512, 0xFF);
        std::fill_n(pg + 528, 512, 0xFF);
        pg[512] = 0xBB;
        pg[513] = 0xFF;
        pg[514] = u8(b == 2 ? 3 : 2);
        pg[515] = 0x00;
    }
    return img;
}

u32 GoodUp(const std::vector<u32>& bad, u32 n)
{
    u32 b = 0;
    for (;; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end() && n-- == 0)
            return b;
}

TEST(Bbt7Job, FourSocketsProgrammedThenFoundByTheirLists)
{
    // DUT 1: a list block (logical 2 on 3, 3 on 4); DUT 2: none (its boot
    // and list pages are the image's); DUT 3: a boot block and a data
    // block; DUT 4: a data block and the last block.
    const std::array<std::vector<u32>, 4> bad = {{{2}, {}, {1, 30}, {20, 127}}};
    nandtest::Rig rig(DeviceConfig(kGeo, bad), DeviceDefinition(kGeo));
    rig.host().SetValue("Bad block handling type", kId);
    rig.host().SetValue("bad block detection", 2);
    const Bytes img = Image();
    rig.host().SetImage(img);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    for (auto r : {rig.Erase(), rig.Program(rig.Window(0, kImageBlocks)), rig.Verify(rig.Window(0, kImageBlocks))}) {
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
    }
    EXPECT_TRUE(rig.host().MisCompares().empty());

    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto at = [&](u32 l) { return GoodUp(bad[d], l); };
        std::vector<u32> list = bad[d];
        std::sort(list.begin(), list.end());
        for (u32 b = 0; b < kGeo.blocks; ++b) {
            u32 l = 0;
            while (l < kImageBlocks && at(l) != b)
                ++l;
            if (l == kImageBlocks) {
                if (std::find(bad[d].begin(), bad[d].end(), b) == bad[d].end()) {
                    for (u32 p = 0; p < 64; ++p)
                        ASSERT_TRUE(rig.dev(d).PageErased(b, p)) << "block " << b << " page " << p;
                }
                continue;
            }
            for (u32 p = 0; p < 64; ++p) {
                const u8* image = &img[(l * 64 + p) * kPage];
                Bytes want(image, image + kPage);
                bool changed = false;
                if (l <= 1) {
                    if (p < 8) {
                        const u32 row = at(1) * 64;
                        want[514] = u8(row);
                        want[515] = u8(row >> 8);
                        want[516] = u8(row >> 16);
                    }
                    want[517] = u8(at(2));
                    want[518] = u8(at(3));
                    changed = !std::equal(want.begin() + 514, want.begin() + 519, image + 514);
                } else if (l <= 3 && p == 0) {
                    const u32 other = at(l == 2 ? 3 : 2);
                    want[514] = u8(other);
                    want[515] = u8(other >> 8);
                    for (u32 i = 0; i < list.size(); ++i) {
                        want[EntryPos(i)] = u8(list[i]);
                        want[EntryPos(i) + 1] = u8(list[i] >> 8);
                    }
                    changed = !list.empty() || want[514] != image[514] || want[515] != image[515];
                }
                ASSERT_TRUE(PageIs(rig.prog.ReadPage(d, b, p), want, image, changed))
                    << "logical " << l << " on block " << b << " page " << p;
            }
        }
    }
    // Known fields: DUT 1's boot page and the list page of logical 2;
    // DUT 3's row address of logical 1 (block 2).
    const Bytes boot1 = rig.prog.ReadPage(0, 0, 0), list1 = rig.prog.ReadPage(0, 3, 0);
    const Bytes boot3 = rig.prog.ReadPage(2, 0, 7);
    EXPECT_EQ(Bytes(boot1.begin() + 514, boot1.begin() + 519), (Bytes{0x40, 0x00, 0x00, 0x03, 0x04}));
    EXPECT_EQ(Bytes(list1.begin(), list1.begin() + 4), (Bytes{0x02, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(list1.begin() + 514, list1.begin() + 516), (Bytes{0x04, 0x00}));
    EXPECT_EQ(Bytes(boot3.begin() + 514, boot3.begin() + 519), (Bytes{0x80, 0x00, 0x00, 0x03, 0x04}));

    // The devices come back without their factory marks: the bad blocks
    // come from the list pages.
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            for (u32 p = 0; p < 2; ++p)
                rig.dev(d).WritePage(b, p, Bytes(kPage, 0xFF));
    auto r = rig.PowerUp();
    ASSERT_FALSE(r.failed()) << r.error->text;
    for (int d = 0; d < 4; ++d) {
        const BadBlockMgr* s = rig.nand->m_bb_mgr_p;
        std::vector<u32> found;
        for (u32 i = 0; i < s->m_bad_blk_num[d]; ++i)
            found.push_back(s->m_bad_blk_list[d][i].bad_block);
        EXPECT_EQ(found, bad[d]) << "DUT " << d + 1;
    }
    r = rig.Verify(rig.Window(0, kImageBlocks));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    const auto& log = rig.host().EventLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("Use BBMARK_DEFAULT BB mark style") == 0; }),
              1);

    // A fresh device among programmed ones.
    for (u32 b = 0; b < kGeo.blocks; ++b)
        rig.dev(1).EraseBlockRaw(b);
    r = rig.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "Can not put new device and programmed device together!\n");
}

// ---- bench -------------------------------------------------------------------

class Bbt7 : public Bench {
protected:
    static testsupport::SchemeGeometry Geo(u32 blocks = 128, u32 bad_max = 8)
    {
        testsupport::SchemeGeometry g;
        g.dev_blocks = g.img_blocks = blocks;
        g.blk_bad_max = bad_max;
        g.spare_sz = 64;
        return g;
    }
    // Page 0 of `block` on a DUT: a list page with the entries, or (block 0)
    // a boot page naming the list block.
    static void PutList(testsupport::SchemeBench& bench, int dut, u32 block, std::vector<u32> entries,
                        u8 signature2 = 0xFF)
    {
        Bytes page(kPage, 0xFF);
        for (u32 i = 0; i < entries.size(); ++i) {
            page[EntryPos(i)] = u8(entries[i]);
            page[EntryPos(i) + 1] = u8(entries[i] >> 8);
        }
        page[512] = 0xBB;
        page[513] = signature2;
        bench.Device(dut).Program(block, 0, page.data(), kPage);
    }
    static void NameListBlock(testsupport::SchemeBench& bench, int dut, u32 block)
    {
        Bytes page(kPage, 0xFF);
        page[512] = 0xC9;
        page[517] = u8(block);
        bench.Device(dut).Program(0, 0, page.data(), kPage);
    }
};

TEST_F(Bbt7, ListsReadBackWhereBlockZeroNamesThem)
{
    host->SetValue("bad block detection", 2);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kId).failed());
    // DUT 1: block 0 names block 6; its list ends at an entry beyond the
    // device.  DUT 2: no name, so block 2; the list ends at 0xFFFF.
    NameListBlock(bench, 0, 6);
    PutList(bench, 0, 6, {5, 9, 200, 7});
    PutList(bench, 1, 2, {11, 0xFFFF, 12});
    ASSERT_FALSE(bench.PowerUp().failed());
    const auto& bb = bench.BadBlockBytes();
    EXPECT_EQ(bb[5], 0x1);
    EXPECT_EQ(bb[9], 0x1);
    EXPECT_EQ(bb[7], 0x0);
    EXPECT_EQ(bb[11], 0x2);
    EXPECT_EQ(bb[12], 0x0);
    EXPECT_EQ(bench.Translate(9), (Phys{11, 9, 9, 9}));

    // The next devices give their own lists, nothing of the last ones.
    for (int d : {0, 1})
        bench.Device(d).Clear();
    PutList(bench, 0, 2, {8});
    PutList(bench, 1, 2, {8});
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[8], 0x3);
    for (u32 b : {5u, 9u, 11u})
        EXPECT_EQ(bench.BadBlockBytes()[b], 0x0) << b;
}

TEST_F(Bbt7, AListWithoutItsSignatureIsAFreshDevice)
{
    host->SetValue("bad block detection", 2);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kId).failed());
    PutList(bench, 0, 2, {5});
    PutList(bench, 1, 2, {6}, 0xFE);
    EXPECT_EQ(ErrorText(bench.PowerUp()), "Can not put new device and programmed device together!\n");
    EXPECT_TRUE(LogHas("Can not put new device and programmed device together!"));
}

// Bad blocks past the 256th continue at byte 528, with their own code at
// 1041.
TEST_F(Bbt7, LongListTakesTheSecondArea)
{
    testsupport::SchemeBench bench(*host, Geo(1024, 300));
    bench.SetActiveDuts(0x1);
    bench.SetPatternImage(8);
    ASSERT_FALSE(bench.Init(kId).failed());
    std::vector<u32> bad;
    for (u32 b = 100; b < 400; ++b) {
        bench.SetFactoryBad(0, b);
        bad.push_back(b);
    }
    ASSERT_FALSE(bench.PowerUp().failed());
    const Bytes got = Supplied(bench, 2, 0, kPage)[0];
    const u8* image = &host->Image()[2 * 64 * kPage];
    Bytes want(image, image + kPage);
    want[514] = 3;
    want[515] = 0;
    for (u32 i = 0; i < bad.size(); ++i) {
        want[EntryPos(i)] = u8(bad[i]);
        want[EntryPos(i) + 1] = u8(bad[i] >> 8);
    }
    EXPECT_TRUE(PageIs(got, want, image, true, true));
    EXPECT_EQ(LE16(&got[528 + 2 * 43]), 399u);
}

TEST_F(Bbt7, RefusedDevices)
{
    testsupport::SchemeBench here(*host);  // this device: 2048 + 128
    EXPECT_EQ(ErrorText(here.Init(kId)), "Current only support 2048+64 8bit.");
    auto g = Geo();
    g.dev_width = 16;
    g.page_size = 1024;
    g.spare_sz = 32;
    testsupport::SchemeBench wide(*host, g);
    EXPECT_EQ(ErrorText(wide.Init(kId)), "Current only support 8 bit device.");
    g = Geo();
    g.pages_per_blk = 128;
    testsupport::SchemeBench tall(*host, g);
    EXPECT_EQ(ErrorText(tall.Init(kId)),
              "Skip BBT With 7ByteECC needs 64 pages a block, fewer than 65535 blocks and at most 512 bad blocks.");
}

TEST(Bbt7Code, CodewordsAndLengthLimit)
{
    Bytes d(520);
    for (unsigned seed : {0u, 3u, 11u}) {
        for (u32 i = 0; i < d.size(); ++i)
            d[i] = seed == 0 ? 0xFF : u8(i * seed + (i >> 3));
        for (u32 n : {520u, 512u}) {
            u8 code[7];
            ASSERT_EQ(Scheme::ecc_caculator(d.data(), n, code), 0);
            EXPECT_TRUE(Code7Valid(d.data(), n, code)) << seed << " " << n;
        }
    }
    u8 code[7] = {1, 2, 3, 4, 5, 6, 7};
    Bytes big(521, 0x00);
    EXPECT_EQ(Scheme::ecc_caculator(big.data(), 521, code), -1);
    EXPECT_EQ(Bytes(code, code + 7), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
