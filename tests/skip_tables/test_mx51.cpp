// "Skip_MX51" (id 177) on a test-only device of 64 blocks x 64 pages x
// (4096 + 224) bytes, programmed and verified by the NAND algorithm on
// four sockets with factory bad blocks: the boot-structure copies on the
// four top good blocks, the BADT page and the moved image blocks read from
// the devices and compared with pages built here, every 14-byte sector code
// checked by a syndrome decoder written here; a second power-up verifies
// again.  The BADT list's limits, the settings and the refusal of this
// device on a bench.
#include <cstring>

#include "bbm/schemes/skip_tables/BBMgr_Skip_MX51.h"
#include "skiptab_check.h"
#include "tests/support/test_device.h"

namespace {

using namespace skiptab_test;
using testsupport::DeviceConfig;
using testsupport::DeviceDefinition;
using testsupport::DeviceGeometry;

constexpr u32 kId = 177;
constexpr u32 kPage = 4320;
constexpr u32 kArea = 4 * kPage;

// True when the 524 bytes and the 14 code bytes after them form a codeword
// of the t = 8 code: the message is the bytes as little-endian 16-bit words,
// bit 15 first, inverted; the code holds the 128-bit value V (bits 0..15
// not stored, 16..23 ones, 24 + k = NOT r_k) in 16-bit words from the top,
// each low byte first.
bool Sector14Valid(const u8* sec)
{
    const u8* code = sec + 524;
    auto v_bit = [&](u32 n) {
        const u32 w = (127 - n) / 16, b = n - (112 - 16 * w);
        return (code[2 * w + b / 8] >> (b % 8)) & 1;
    };
    for (u32 n = 16; n < 24; ++n)
        if (!v_bit(n))
            return false;
    std::vector<int> bits;
    for (u32 i = 0; i < 524; i += 2) {
        const u32 word = sec[i] | sec[i + 1] << 8;
        for (int b = 15; b >= 0; --b)
            bits.push_back(int(((word >> b) & 1) ^ 1));
    }
    for (int k = 103; k >= 0; --k)
        bits.push_back(int(v_bit(24 + u32(k)) ^ 1));
    return Gf13Codeword(bits, 8);
}

u32 DataPos(u32 n)
{
    const u32 d = 96 + 48 * n;
    return d <= 512 ? d : d + 26;
}

void Put32(u8* p, u32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = u8(v >> (8 * i));
}

// Image block `boot` starts with the boot structure: entries with blocks
// 5, 7, 0, 9, 0 .. 0 and 11 in the last (data offset 816: byte 842); the
// BADT page (image block 9, page 0) starts with its signature.
void FormImage(u8* img, u32 pages, u32 boot, const char* badt = "BADT")
{
    u8* bs = img + std::size_t(boot) * pages * kPage;
    const u8 sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(bs, sig, 4);
    for (u32 n = 0; n < 16; ++n) {
        const u32 block = n == 0 ? 5 : n == 1 ? 7 : n == 3 ? 9 : n == 15 ? 11 : 0;
        Put32(bs + DataPos(n) + 4, block ? 0 : 0xFF);
        Put32(bs + DataPos(n) + 8, block);
    }
    std::memcpy(img + std::size_t(9) * pages * kPage, badt, 4);
}

// The n-th good block from the top.
u32 TopGood(const std::vector<u32>& bad, u32 blocks, u32 n)
{
    for (u32 b = blocks - 1;; --b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end() && n-- == 0)
            return b;
}

u32 GoodUp(const std::vector<u32>& bad, u32 n)
{
    for (u32 b = 0;; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end() && n-- == 0)
            return b;
}

TEST(Mx51Job, FourSocketsWithBootStructureAndBadtPage)
{
    const DeviceGeometry geo = {64, 64, 4096, 224, 8};
    const u32 D = 64, last_data = D - 8 - 4;  // 52
    // DUT 1: the last block; DUT 2: the BADT block and a top block; DUT 3:
    // none; DUT 4: two data blocks.
    const std::array<std::vector<u32>, 4> bad = {{{63}, {9, 61}, {}, {2, 40}}};
    nandtest::Rig rig(DeviceConfig(geo, bad), DeviceDefinition(geo));
    rig.host().SetValue("Bad block handling type", kId);
    rig.host().SetWorkSpace(5 * kArea);
    Bytes img = nandtest::PatternImage(D, kPage, 64, 4096);
    FormImage(img.data(), 64, D - 4);
    rig.host().SetImage(img);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    EXPECT_EQ(static_cast<BBMgr_Skip_MX51*>(rig.nand->m_bb_mgr_p)->BADTBlock(), 9u);
    for (auto r : {rig.Erase(), rig.Program(rig.Window(0, D)), rig.Verify(rig.Window(0, D))}) {
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
    }
    EXPECT_TRUE(rig.host().MisCompares().empty());

    const u8* boot_image = &img[std::size_t(D - 4) * 64 * kPage];
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        // Logical -> physical: data from block 0, the top four on the top
        // four good blocks.
        std::map<u32, u32> at;
        for (u32 l = 0; l <= last_data; ++l)
            at[l] = GoodUp(bad[d], l);
        for (u32 l = D - 4; l < D; ++l)
            at[l] = TopGood(bad[d], D, D - 1 - l);
        EXPECT_EQ(at[D - 1], d == 0 ? 62u : 63u);

        Bytes copy(boot_image, boot_image + kArea);
        const u8 mark[4] = {0x02, 0x00, 0x00, 0xCB};
        std::memcpy(&copy[40], mark, 4);
        Put32(&copy[52], at[last_data]);
        Put32(&copy[56], 1);
        Put32(&copy[60], 1);
        Put32(&copy[68], u32(bad[d].size()));
        for (const auto& [n, block] : std::map<u32, u32>{{0, 5}, {1, 7}, {3, 9}, {15, 11}})
            Put32(&copy[DataPos(n) + 8], at[block]);
        std::vector<u32> list = bad[d];
        std::sort(list.begin(), list.end());

        std::map<u32, u32> logical_of;
        for (const auto& [l, p] : at)
            logical_of[p] = l;
        for (u32 b = 0; b < D; ++b) {
            const auto it = logical_of.find(b);
            const bool factory_bad = std::find(bad[d].begin(), bad[d].end(), b) != bad[d].end();
            if (it == logical_of.end()) {
                if (!factory_bad) {
                    for (u32 p = 0; p < 64; ++p)
                        ASSERT_TRUE(rig.dev(d).PageErased(b, p)) << "block " << b << " page " << p;
                }
                continue;
            }
            const u32 l = it->second;
            for (u32 p = 0; p < 64; ++p) {
                const Bytes got = rig.prog.ReadPage(d, b, p);
                const u8* image = &img[(std::size_t(l) * 64 + p) * kPage];
                Bytes want(image, image + kPage);
                if (l >= D - 4 && p < 4) {
                    want.assign(copy.begin() + p * kPage, copy.begin() + (p + 1) * kPage);
                    if (p == 0) {
                        for (u32 k = 0; k < 2; ++k) {
                            EXPECT_TRUE(Sector14Valid(&got[538 * k])) << "sector " << k;
                            std::copy_n(got.begin() + 538 * k + 524, 14, want.begin() + 538 * k + 524);
                        }
                    }
                } else if (l == 9 && p == 0 && !list.empty()) {
                    Put32(&want[4], u32(list.size()));
                    for (u32 i = 0; i < list.size(); ++i)
                        Put32(&want[8 + 4 * i], list[i]);
                    EXPECT_TRUE(Sector14Valid(got.data()));
                    std::copy_n(got.begin() + 524, 14, want.begin() + 524);
                }
                ASSERT_EQ(got, want) << "logical " << l << " on block " << b << " page " << p;
            }
        }
    }

    // The same devices again.
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    const auto r = rig.Verify(rig.Window(0, D));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(rig.host().MisCompares().empty());
}

// ---- bench -------------------------------------------------------------------

class Mx51 : public Bench {
protected:
    // 4096 + 224-byte pages, four pages a block.
    static testsupport::SchemeGeometry Geo(u32 blocks, u32 bad_max)
    {
        testsupport::SchemeGeometry g;
        g.dev_blocks = g.img_blocks = blocks;
        g.pages_per_blk = 4;
        g.blk_bad_max = bad_max;
        g.page_size = 4096;
        g.spare_sz = 224;
        return g;
    }
    void Start(testsupport::SchemeBench& bench, u32 blocks, const char* badt = "BADT")
    {
        host->SetWorkSpace(5 * kArea);
        bench.SetActiveDuts(0xF);
        bench.SetPatternImage(blocks);
        FormImage(host->Image().data(), 4, blocks - 4, badt);
        ASSERT_FALSE(bench.Init(kId).failed());
    }
};

TEST_F(Mx51, BadtPageListsUpTo129Blocks)
{
    testsupport::SchemeBench bench(*host, Geo(512, 140));
    ASSERT_NO_FATAL_FAILURE(Start(bench, 512));
    for (u32 b : {3u, 17u, 250u})
        bench.SetFactoryBad(0, b);
    for (u32 b = 100; b < 230; ++b)
        bench.SetFactoryBad(1, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    const auto pages = Supplied(bench, 9, 0, kPage);
    EXPECT_EQ(Bytes(pages[0].begin() + 4, pages[0].begin() + 20),
              (Bytes{0x03, 0, 0, 0, 0x03, 0, 0, 0, 0x11, 0, 0, 0, 0xFA, 0, 0, 0}));
    EXPECT_TRUE(Sector14Valid(pages[0].data()));
    EXPECT_EQ(LE32(&pages[1][4]), 130u);
    EXPECT_EQ(LE32(&pages[1][8 + 4 * 128]), 228u);  // the 129th, ending at byte 523
    EXPECT_TRUE(Sector14Valid(pages[1].data()));
    const u8* image = &host->Image()[std::size_t(9) * 4 * kPage];
    EXPECT_EQ(pages[2], Bytes(image, image + kPage));  // no bad blocks: the image's page
}

TEST_F(Mx51, BadtPageWithoutItsSignature)
{
    testsupport::SchemeBench bench(*host, Geo(64, 8));
    ASSERT_NO_FATAL_FAILURE(Start(bench, 64, "BADX"));
    bench.SetFactoryBad(1, 20);
    ASSERT_FALSE(bench.PowerUp().failed());
    for (int pass = 0; pass < 2; ++pass) {
        const auto pages = Supplied(bench, 9, 0, kPage);
        EXPECT_TRUE(pages[1].empty());
        EXPECT_FALSE(pages[0].empty());
    }
    ASSERT_EQ(host->MisCompares().size(), 1u);  // one differing byte, reported once
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_TRUE(LogHas("BBT Signature is not correct in SKT3"));
}

// Logical D - M - 4 is programmed: a socket with M bad blocks below it
// would put it on its lowest boot block.  That socket gets nothing.
TEST_F(Mx51, LastDataBlockMeetingTheBootBlocks)
{
    testsupport::SchemeBench bench(*host, Geo(64, 8));
    ASSERT_NO_FATAL_FAILURE(Start(bench, 64));
    for (u32 b = 10; b < 18; ++b)
        bench.SetFactoryBad(0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(52)[0], 60u);
    EXPECT_EQ(bench.Translate(60)[0], 60u);
    EXPECT_TRUE(LogHas("Logical block 52 falls on boot block 60 on DUT4"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_EQ(bench.Device(0).ProgrammedBlocks(), Range(10, 17));  // its factory marks only
    EXPECT_EQ(bench.Device(1).ProgrammedBlocks().count(60), 1u);
}

TEST_F(Mx51, MarkOffsetAndTemplateSettings)
{
    host->SetValue("Bad Block Marker Offset", 2);
    host->SetValue("Special BB Mark Valid", 1);
    testsupport::SchemeBench bench(*host, Geo(64, 8));
    ASSERT_NO_FATAL_FAILURE(Start(bench, 64));
    EXPECT_EQ(bench.MarkOffset(), 96u);
    const u16* t = bench.Scheme()->GetSpecialBBmark();
    for (u32 i = 0; i < 200; ++i)
        EXPECT_EQ(t[i], i == 0 || i == 2 ? BBMARK_LOW_GOOD : i == 199 ? BBMARK_END : BBMARK_IGNORE) << i;
}

TEST_F(Mx51, RefusedSettingsAndThisDevice)
{
    struct Case {
        u32 offset, valid;
        bool big_page;
        u32 code;
        const char* text;
    } cases[] = {
        {0, 0, false, 553, "Invalid setting for \"BB Marker Offset\""},
        {3, 0, false, 553, "Invalid setting for \"BB Marker Offset\""},
        {1, 0, false, 40, ""},  // no offset: the geometry refuses
        {199, 1, true, 553, "Bad Block Marker Offset 199 lies beyond the bad block mark template."},
    };
    for (const Case& c : cases) {
        host->SetValue("Bad Block Marker Offset", c.offset);
        host->SetValue("Special BB Mark Valid", c.valid);
        host->SetWorkSpace(5 * kArea);
        testsupport::SchemeBench bench(*host, c.big_page ? Geo(64, 8) : testsupport::SchemeGeometry{});
        if (c.big_page) {
            bench.SetPatternImage(64);
            FormImage(host->Image().data(), 4, 60);
        }
        const auto r = bench.Init(kId);
        ASSERT_TRUE(r.failed()) << c.offset;
        EXPECT_EQ(r.error->code, c.code) << c.offset;
        EXPECT_EQ(ErrorText(r), c.text) << c.offset;
    }
}

}  // namespace
