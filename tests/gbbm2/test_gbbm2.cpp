// "Samsung GBBM2" on the scheme bench: settings and their checks, special
// and replacement blocks per socket, translation, and the control and map
// pages as they land on the devices.
#include <gtest/gtest.h>

#include <array>

#include "gbbm2_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace g2t;

namespace {

constexpr u32 kGbbm2 = 33;

class Gbbm2 : public Gbbm2Test {};

TEST_F(Gbbm2, FreshDevicesUseTheRbaEndsForTheSpecialBlocks)
{
    SetAreas(100, 236, 20, 4);
    testsupport::SchemeBench bench(*host, SmallPage8());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kGbbm2).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "m_usRBAStartNo=236, m_usRBABlkAmount=20"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "m_usUBAStartNo=4"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "m_UnlockedAreaStartBlk=100"));
    ASSERT_FALSE(bench.PowerUp().failed());

    BadBlockMgr* s = bench.Scheme();
    EXPECT_EQ(s->m_blk_bad_max, 17u);
    EXPECT_EQ(s->NumBlocksProgGet(), 235u);
    EXPECT_EQ(s->NumBlocksReadGet(), 232u);
    EXPECT_EQ(bench.Translate(0), (std::array<u32, 4>{4, 4, 4, 4}));
    EXPECT_EQ(bench.Translate(231), (std::array<u32, 4>{235, 235, 235, 235}));
    EXPECT_EQ(bench.Translate(232), (std::array<u32, 4>{236, 236, 236, 236}));
    EXPECT_EQ(bench.Translate(233), (std::array<u32, 4>{237, 237, 237, 237}));
    EXPECT_EQ(bench.Translate(234), (std::array<u32, 4>{255, 255, 255, 255}));
    u32 phys[4] = {};
    const auto r = host->RunOperation([&] {
        s->BlockNumTranslate(235, phys);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
    EXPECT_FALSE(r.error->has_text);

    // The three special blocks are enabled for program and erase.
    for (u32 b = 232; b < 235; ++b) {
        EXPECT_TRUE(host->BlockEnabled(0, b));
        EXPECT_TRUE(host->BlockEnabled(1, b));
    }
    EXPECT_EQ(host->BlockEnableCommits(), 1);

    // Both map pages are the bare header; UPCB#2 stays blank.
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    for (int dut = 0; dut < 4; ++dut) {
        const Bytes ubmp = bench.Device(dut).Page(236, 4);
        EXPECT_EQ(Slice(ubmp, 0, 4), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
        EXPECT_TRUE(AllFf(ubmp, 4, 512));
        const Bytes lbmp = bench.Device(dut).Page(255, 31);
        EXPECT_EQ(Slice(lbmp, 0, 4), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
        EXPECT_TRUE(AllFf(lbmp, 4, 512));
        for (u32 p = 0; p < 32; ++p)
            EXPECT_TRUE(AllFf(bench.Device(dut).Page(237, p))) << p;
    }
}

// DUT 1: block 2 below the UBA start, 10 in the locked area, 150 in the
// unlocked area, 236 (the RBA start) and 255 (the last block).  DUT 3:
// unlocked 120 only.  DUTs 2 and 4: none.
TEST_F(Gbbm2, ReplacesBadBlocksFromBothEndsOfTheRba)
{
    SetAreas(100, 236, 20, 4);
    testsupport::SchemeBench bench(*host, SmallPage8());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kGbbm2).failed());
    for (u32 b : {2u, 10u, 150u, 236u, 255u})
        bench.SetFactoryBad(0, b);
    bench.SetFactoryBad(2, 120);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());

    // Locked side: LPCB 254, then 253 for block 2, 252 for block 10;
    // unlocked side: UPCB 237 and 238, then 239 for block 150.
    const BadBlockMgr::BB_LIST_ENTRY* list = bench.Scheme()->m_bad_blk_list[0];
    ASSERT_EQ(bench.Scheme()->m_bad_blk_num[0], 5u);
    const u32 expected_repl[5] = {253, 252, 239, 236, 255};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list[i].repl_block, expected_repl[i]) << list[i].bad_block;

    EXPECT_EQ(bench.Translate(6), (std::array<u32, 4>{252, 10, 10, 10}));
    EXPECT_EQ(bench.Translate(116), (std::array<u32, 4>{120, 120, 238, 120}));
    EXPECT_EQ(bench.Translate(146), (std::array<u32, 4>{239, 150, 150, 150}));
    EXPECT_EQ(bench.Translate(232), (std::array<u32, 4>{237, 236, 236, 236}));
    EXPECT_EQ(bench.Translate(233), (std::array<u32, 4>{238, 237, 237, 237}));
    EXPECT_EQ(bench.Translate(234), (std::array<u32, 4>{254, 255, 255, 255}));

    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto& dev = bench.Device(0);

    // Image data of logical 6 sits in the replacement block.
    Bytes expect(bench.PageBytes());
    bench.PatternPage(6, 3, expect.data());
    EXPECT_EQ(dev.Page(252, 3), expect);

    // UPCB#1 pages 0 and 1: the control page naming UPCB#2.
    const Bytes upcb = dev.Page(237, 0);
    EXPECT_EQ(Slice(upcb, 0, 20), Cat({Str("ULOCKPCH", 8), {0x01, 0x00, 238, 0x00}, Bytes(8, 0)}));
    EXPECT_TRUE(AllFf(upcb, 20, 512));
    // Spare: page address of the RBA start (236 x 32 = 0x1D80), marker, code.
    EXPECT_EQ(Slice(upcb, 512, 6), (Bytes{0x80, 0x1D, 0x00, 0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(upcb, 518, 3), RefEccGen3(upcb.data()));
    EXPECT_EQ(Slice(upcb, 521, 7), (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(dev.Page(237, 1), upcb);
    EXPECT_TRUE(AllFf(dev.Page(237, 2)));
    EXPECT_TRUE(AllFf(dev.Page(237, 3)));

    // UBMP on pages 4 and up: {150, 239 - 236}; address RBA start + 2.
    const Bytes ubmp = dev.Page(237, 4);
    EXPECT_EQ(Slice(ubmp, 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 150, 0, 3, 0}));
    EXPECT_TRUE(AllFf(ubmp, 8, 512));
    EXPECT_EQ(Slice(ubmp, 512, 3), (Bytes{0x82, 0x1D, 0x00}));
    EXPECT_EQ(Slice(ubmp, 518, 3), RefEccGen3(ubmp.data()));
    EXPECT_EQ(dev.Page(237, 31), ubmp);

    // LPCB: control page naming itself, address of the last device block.
    const Bytes lpcb = dev.Page(254, 0);
    EXPECT_EQ(Slice(lpcb, 0, 12), Cat({Str("LOCKPCHD", 8), {0x01, 0x00, 254, 0x00}}));
    EXPECT_EQ(Slice(lpcb, 512, 3), (Bytes{0xE0, 0x1F, 0x00}));  // 255 x 32
    // Pages 2 and 3 of the LPCB carry the image's logical block 234.
    bench.PatternPage(234, 2, expect.data());
    EXPECT_EQ(dev.Page(254, 2), expect);
    // LBMP: {2, 17}, {10, 16}; its spare carries no page address.
    const Bytes lbmp = dev.Page(254, 4);
    EXPECT_EQ(Slice(lbmp, 0, 12), (Bytes{0xFE, 0xFC, 0x01, 0x00, 2, 0, 17, 0, 10, 0, 16, 0}));
    EXPECT_TRUE(AllFf(lbmp, 12, 512));
    EXPECT_EQ(Slice(lbmp, 512, 3), (Bytes{0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(lbmp, 515, 3), RefEccGen3(lbmp.data()));
    EXPECT_EQ(Slice(lbmp, 518, 10), Cat({{0x00, 0x00}, Ff(8)}));

    // DUT 3's unlocked replacement is the first block after its UPCB#2;
    // the RBA blocks inside the map are not listed anywhere.
    const Bytes ubmp3 = bench.Device(2).Page(236, 4);
    EXPECT_EQ(Slice(ubmp3, 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 120, 0, 2, 0}));
}

// An RBA of five blocks with one bad: exactly room for the three special
// blocks and one replacement.
TEST_F(Gbbm2, SmallestRbaServesOneReplacement)
{
    SetAreas(100, 251, 5, 4);
    testsupport::SchemeBench bench(*host, SmallPage8());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kGbbm2).failed());
    bench.SetFactoryBad(0, 253);
    bench.SetFactoryBad(0, 200);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(200 - 4)[0], 254u);
    EXPECT_EQ(bench.Translate(247)[0], 251u);  // UPCB#1
    EXPECT_EQ(bench.Translate(248)[0], 252u);  // UPCB#2
    EXPECT_EQ(bench.Translate(249)[0], 255u);  // LPCB
}

TEST_F(Gbbm2, MoreBadBlocksThanTheRbaHoldsFailTheSocket)
{
    SetAreas(100, 253, 3, 4);
    testsupport::SchemeBench bench(*host, SmallPage8());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kGbbm2).failed());
    EXPECT_EQ(bench.Scheme()->m_blk_bad_max, 0u);
    bench.SetFactoryBad(1, 50);
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    const auto r = bench.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "unexpected number or position of bad blocks see eventlog");
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host->MisCompares()[0].data, 1);
}

struct SetupCase {
    const char* name;
    u32 unlocked, rba_start, rba_count, uba;
    u32 img_blocks;
    const char* error;  // null = accepted
};

void PrintTo(const SetupCase& c, std::ostream* os)
{
    *os << c.name;
}

class Gbbm2Setup : public Gbbm2Test, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(Gbbm2Setup, ChecksTheAreas)
{
    const SetupCase& c = GetParam();
    SetAreas(c.unlocked, c.rba_start, c.rba_count, c.uba);
    auto g = SmallPage8();
    g.img_blocks = c.img_blocks;
    testsupport::SchemeBench bench(*host, g);
    const auto r = bench.Init(kGbbm2);
    if (!c.error) {
        EXPECT_FALSE(r.failed()) << ErrorText(r);
        return;
    }
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, Gbbm2Setup,
    ::testing::Values(
        SetupCase{"fits", 100, 236, 20, 4, 256, nullptr}, SetupCase{"empty_locked_area", 4, 236, 20, 4, 256, nullptr},
        SetupCase{"image_beyond_device", 100, 236, 20, 4, 257, "Image blks exceed device blks"},
        SetupCase{"uba_beyond_device", 100, 236, 20, 256, 256, "UBA area exceeds device size."},
        SetupCase{"rba_beyond_device", 100, 240, 20, 4, 256, "RBA area exceeds device size."},
        SetupCase{"rba_not_at_end", 100, 230, 20, 4, 256, "RBA area is not at the end of the device"},
        SetupCase{"uba_in_rba", 240, 236, 20, 240, 256, "UBA start block is in RBA area."},
        SetupCase{"unlocked_below_uba", 3, 236, 20, 4, 256, "Start of second partition is below UBA start"},
        SetupCase{"unlocked_in_rba", 236, 236, 20, 4, 256, "Start of second partition overlaps with RBA area"},
        SetupCase{"rba_without_room_for_specials", 100, 254, 2, 4, 256,
                  "RBA area is too small for the special blocks."},
        SetupCase{"image_too_small_for_areas", 100, 236, 20, 4, 20, "Image blks too few for UBA and RBA area"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gbbm2, MissingSettingNamesIt)
{
    SetAreas(100, 236, 20, 4, false);
    testsupport::SchemeBench bench(*host, SmallPage8());
    const auto r = bench.Init(kGbbm2);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "Missing parameter: OS: Start block");
}

// 128 listed blocks do not fit a map page: the socket is reported and, when
// the host goes on, keeps no pages of its own.
TEST_F(Gbbm2, MapPageOverflowReportsTheSocket)
{
    SetAreas(100, 800, 224, 4);
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kGbbm2).failed());
    for (u32 b = 200; b < 328; ++b)
        bench.SetFactoryBad(1, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Map table is too small for 128 blocks on DUT2 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host->MisCompares()[0].address, 0u);

    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    const auto r = bench.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
}

// On this device's 2048-word pages the image is programmed, and the first
// special page stops the job.
TEST_F(Gbbm2, LargePagesOfThisDeviceAreNotServed)
{
    SetAreas(400, 1000, 24, 2);
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kGbbm2).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(1024);
    const auto r = bench.Program(bench.WholeImage());
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 552u);
    EXPECT_EQ(r.error->text, "Under development.");
    Bytes expect(bench.PageBytes());
    bench.PatternPage(997, 63, expect.data());
    EXPECT_EQ(bench.Device(0).Page(999, 63), expect);
}

// 1024-word pages of a 16-bit device, image stored high byte first: every
// special page image is byte-swapped in pairs and assembled from sectors.
TEST_F(Gbbm2, WidePagesAreAssembledAndSwapped)
{
    SetAreas(100, 236, 20, 4);
    host->SetParam(8, 0);
    testsupport::SchemeBench bench(*host, Words1024x16());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kGbbm2).failed());
    bench.SetFactoryBad(0, 160);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto& dev = bench.Device(0);

    const Bytes spare_marks{0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
    const Bytes upcb = dev.Page(236, 0);
    const Bytes ctl = Cat({Str("LUCOPKHC", 8), {0x00, 0x01, 0x00, 237}, Bytes(8, 0)});
    EXPECT_EQ(Slice(upcb, 0, 20), ctl);
    EXPECT_EQ(Slice(upcb, 512, 20), ctl);
    EXPECT_TRUE(AllFf(upcb, 0x400, 0x800));
    EXPECT_EQ(Slice(upcb, 0x800, 8), spare_marks);
    EXPECT_EQ(Slice(upcb, 0x810, 8), spare_marks);
    EXPECT_TRUE(AllFf(upcb, 0x820));

    const Bytes ubmp = dev.Page(236, 1);
    const Bytes head{0xFC, 0xFE, 0x00, 0x01, 0x00, 160, 0x00, 2};
    EXPECT_EQ(Slice(ubmp, 0, 8), head);
    EXPECT_EQ(Slice(ubmp, 512, 8), head);
    EXPECT_EQ(Slice(ubmp, 0x400, 8), Cat({{0xFC, 0xFE, 0x00, 0x01}, Ff(4)}));
    EXPECT_EQ(Slice(ubmp, 0x600, 4), (Bytes{0xFC, 0xFE, 0x00, 0x01}));
    for (u32 c = 0; c < 4; ++c)
        EXPECT_EQ(Slice(ubmp, 0x800 + 16 * c, 8), spare_marks);
    EXPECT_TRUE(AllFf(dev.Page(236, 2)));

    // LPCB page 0: control page in sectors 0 and 1, the image's block 234
    // (page 0) in sectors 2 and 3 with its spare chunks 2 and 3.
    const Bytes lpcb = dev.Page(255, 0);
    EXPECT_EQ(Slice(lpcb, 0, 8), Str("OLKCCPDH", 8));
    Bytes image(bench.PageBytes());
    bench.PatternPage(234, 0, image.data());
    EXPECT_EQ(Slice(lpcb, 0x400, 0x400), Slice(image, 0x400, 0x400));
    EXPECT_EQ(Slice(lpcb, 0x820, 32), Slice(image, 0x820, 32));
    EXPECT_EQ(Slice(lpcb, 0x800, 8), spare_marks);
}

}  // namespace
