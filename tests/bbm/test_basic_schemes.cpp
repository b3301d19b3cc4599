// The three basic schemes end to end on the scheme bench: selection, the
// power-up with per-socket bad blocks, translation, and the pages that land
// on each device.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "host_fixture.h"
#include "scheme_bench.h"

namespace {

using testsupport::SchemeBench;
using testsupport::SchemeGeometry;
using Phys = std::array<std::uint32_t, 4>;

class BasicSchemes : public testsupport::HostFixture {};

// Skip and its subclass lay the image out over the good blocks.
class SkipLayout : public BasicSchemes, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(SkipLayout, SkipsEachSocketsBadBlocks)
{
    SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(GetParam()).failed());
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(bench.Scheme()->NumBlocksReadGet(), 1004u);
    bench.SetFactoryBad(0, 3);
    bench.SetFactoryBad(0, 7);
    bench.SetFactoryBad(2, 1);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());

    EXPECT_EQ(bench.Translate(2), (Phys{2, 2, 3, 2}));
    EXPECT_EQ(bench.Translate(3), (Phys{4, 3, 4, 3}));
    EXPECT_EQ(bench.Translate(6), (Phys{8, 6, 7, 6}));
    EXPECT_EQ(bench.Translate(1003), (Phys{1005, 1003, 1004, 1003}));

    // Programming ten blocks: every DUT holds the image on its good blocks
    // and its bad blocks keep their factory state.
    bench.SetPatternImage(10);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    for (std::uint32_t b = 0; b < 10; ++b) {
        const Phys phys = bench.Translate(b);
        for (int s = 0; s < 4; ++s)
            for (std::uint32_t p : {0u, 63u})
                ASSERT_EQ(bench.Device(s).Page(phys[s], p), bench.ImagePage(b, p)) << "DUT" << s + 1 << " block " << b;
    }
    EXPECT_EQ(bench.Device(0).Page(3, 0)[2048], 0x00);
    EXPECT_FALSE(bench.Device(0).Programmed(3, 2));
    EXPECT_EQ(bench.Device(0).ProgrammedBlocks().size(), 10u + 2u);
    EXPECT_EQ(bench.Device(1).ProgrammedBlocks().size(), 10u);

    // Read back DUT 1 into an empty image: the image comes back whole.
    const std::vector<std::uint8_t> original = host->Image();
    std::fill(host->Image().begin(), host->Image().end(), 0);
    ASSERT_FALSE(bench.Read(bench.WholeImage()).failed());
    EXPECT_EQ(host->Image(), original);
}

TEST_P(SkipLayout, BlockZeroBadFailsTheSocket)
{
    SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(GetParam()).failed());
    bench.SetFactoryBad(3, 0);
    ASSERT_FALSE(bench.PowerUp().failed());
    bool logged = false;
    for (const auto& l : host->EventLog())
        logged |= l == "Block 0 is bad on Skt1";
    EXPECT_TRUE(logged);
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x8);
}

INSTANTIATE_TEST_SUITE_P(SkipAndQualcomm, SkipLayout, ::testing::Values(1u, 6u, 299u));

TEST_F(BasicSchemes, SkipTranslationPastTheDeviceFailsEvenOnAnInactiveSocket)
{
    SchemeBench bench(*host);
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(1).failed());
    BadBlockMgr* s = bench.Scheme();
    s->NewDevicesNotify();
    s->ReportBadBlock(0x8, 1000);  // DUT 4, not taking part
    std::uint32_t phys[4];
    auto r = host->RunOperation([&] {
        s->BlockNumTranslate(1023, phys);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
    EXPECT_EQ(r.error->file, "..\\BBMgr_Skip");
}

TEST_F(BasicSchemes, QualcommDestructionNamesBothClasses)
{
    SchemeBench bench(*host);
    ASSERT_FALSE(bench.Init(6).failed());
    platform::DebugConsoleClear();
    bench.Destroy();
    EXPECT_EQ(platform::DebugConsoleText(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

TEST_F(BasicSchemes, NoneWritesOverBadBlocks)
{
    SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(0).failed());
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(bench.MarkOffset(), 0u);
    bench.SetFactoryBad(1, 0);
    bench.SetFactoryBad(1, 5);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());
    // Still listed and reported.
    bool logged = false;
    for (const auto& l : host->EventLog())
        logged |= l == "Skt3 bad blocks= < 2> 0, 5,";
    EXPECT_TRUE(logged);

    EXPECT_EQ(bench.Translate(5), (Phys{5, 5, 5, 5}));
    bench.SetPatternImage(6);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // The image lands on the bad block too (ANDed with its mark).
    std::vector<std::uint8_t> want = bench.ImagePage(5, 1);
    want[2048] = 0;
    EXPECT_EQ(bench.Device(1).Page(5, 1), want);
    EXPECT_EQ(bench.Device(1).Page(5, 2), bench.ImagePage(5, 2));
}

TEST_F(BasicSchemes, NoneMarkerOffsetSetting)
{
    host->SetValue("Bad Block Marker Offset", 1);
    {
        SchemeBench bench(*host);
        ASSERT_FALSE(bench.Init(0).failed());
        EXPECT_EQ(bench.Scheme()->GetBadBlockMarkOffset(), 48u);
        EXPECT_EQ(bench.MarkOffset(), 48u);
    }
    {
        SchemeGeometry g;
        g.page_size = 512;
        g.spare_sz = 16;
        SchemeBench bench(*host, g);
        auto r = bench.Init(0);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, "Invalid setting for \"BB Marker Offset\"");
        EXPECT_EQ(r.error->file, "..\\BBMgr_None");
        // The failed construction gives its block back.
        EXPECT_EQ(LM_Phapi::ObjectCount(), 0u);
    }
    host->SetValue("Bad Block Marker Offset", 2);
    SchemeBench bench(*host);
    ASSERT_FALSE(bench.Init(0).failed());
    EXPECT_EQ(bench.Scheme()->GetBadBlockMarkOffset(), 0u);
}

}  // namespace
