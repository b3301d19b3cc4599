// The direct skip family and the MLC page-skipping schemes on the scheme
// bench: translation, program range, device rules and the pages left out.
#include "direct_bench.h"

#include "bbm/BadBlockMgr.h"

namespace {

using namespace directtest;

class DirectSkipTest : public DirectFixture {};

TEST_F(DirectSkipTest, SkipTranslationPerSocketAndRange)
{
    auto& b = Bench();
    b.SetPatternImage(8);
    ASSERT_EQ(InitError(23), "");
    b.SetFactoryBad(0, 3);
    b.SetFactoryBad(0, 4);
    b.SetFactoryBad(2, 1);
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_EQ(b.Translate(2), (Phys{2, 2, 3, 2}));
    EXPECT_EQ(b.Translate(3), (Phys{5, 3, 4, 3})) << "DUT 1 passes 3 and 4, DUT 3 passes 1";
    EXPECT_EQ(b.Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1004u);

    // Programmed through the bench: DUT 1's block 5 holds image block 3.
    auto r = b.Program(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(b.Device(0).Page(5, 0)[3], 3);
    EXPECT_FALSE(b.Device(0).Programmed(3, 2));
    EXPECT_EQ(b.Device(2).Page(2, 0)[3], 1);
}

TEST_F(DirectSkipTest, TranslationPastTheDeviceFailsAlsoForAnIdleSocket)
{
    auto& b = Bench();
    b.SetActiveDuts(0x1);
    ASSERT_EQ(InitError(23), "");
    ASSERT_FALSE(b.PowerUp().failed());
    // DUT 4 takes no part, but its list pushes the last logical block out.
    auto r = host->RunOperation([&] {
        for (u32 blk = 1000; blk <= 1020; ++blk)
            b.Scheme()->ReportBadBlock(0x8, blk);
        return 0;
    });
    ASSERT_FALSE(r.failed());
    Phys phys{};
    r = b.TranslateOp(1003, phys);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
    EXPECT_EQ(r.error->file, "..\\BBMgr_Thales_Nav_Skip");
    EXPECT_FALSE(b.TranslateOp(1002, phys).failed());
}

// Mark templates: the codes of the first spare words and where the end is.
struct TemplateCase {
    u32 id;
    bool wide;
    int offset;                       // "Bad Block Marker Offset", -1 = not set
    int masks;                        // "Bad Block Mark Masks", -1 = not set
    std::vector<std::uint16_t> head;  // entries 0..head.size()-1
    u32 end_index;
};

class TemplateTest : public DirectFixture, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(TemplateTest, Codes)
{
    const TemplateCase& c = GetParam();
    Bench(c.wide ? Wide16() : testsupport::SchemeGeometry{});
    if (c.offset >= 0)
        host->SetValue("Bad Block Marker Offset", u32(c.offset));
    if (c.masks >= 0)
        host->SetValue("Bad Block Mark Masks", u32(c.masks));
    ASSERT_EQ(InitError(c.id), "");
    ASSERT_TRUE(bench->Scheme()->HasSpecialBBmark());
    const std::uint16_t* t = bench->Scheme()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (std::size_t i = 0; i < c.head.size(); ++i)
        EXPECT_EQ(t[i], c.head[i]) << "entry " << i;
    for (u32 i = u32(c.head.size()); i < c.end_index; ++i)
        EXPECT_EQ(t[i], 0) << "entry " << i;
    EXPECT_EQ(t[c.end_index], BBMARK_END);
}

INSTANTIATE_TEST_SUITE_P(Direct, TemplateTest,
                         ::testing::Values(
                             // Magellan: spare byte 5.
                             TemplateCase{150, false, -1, -1, {0, 0, 0, 0, 0, 3}, 63},
                             // BBMark 8-bit, offset 3: entries 0, 3 and 5; the mask choice is unused.
                             TemplateCase{60, false, 3, 2, {3, 0, 0, 3, 0, 3}, 31},
                             TemplateCase{60, false, 12, -1, {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 3}, 31},
                             // BBMark 16-bit: offset 3 adds nothing; masks pick word, low, high.
                             TemplateCase{60, true, 3, -1, {1, 0, 0, 0, 0, 1}, 31},
                             TemplateCase{60, true, 7, 1, {3, 0, 0, 0, 0, 3, 0, 3}, 31},
                             TemplateCase{60, true, 7, 2, {5, 0, 0, 0, 0, 5, 0, 5}, 31},
                             TemplateCase{60, true, 7, 4, {0, 0, 0, 0, 0, 0, 0, 0}, 31},
                             // An offset of 31 is the end code itself.
                             TemplateCase{60, false, 31, -1, {3, 0, 0, 0, 0, 3}, 31},
                             // EMP: spare words 0, 1 and 5.
                             TemplateCase{146, false, -1, -1, {3, 3, 0, 0, 0, 3}, 6}));

struct RefusalCase {
    u32 id;
    testsupport::SchemeGeometry geometry;
    std::vector<std::pair<std::string, u32>> settings;
    std::string error;
};

class RefusalTest : public DirectFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, SetUpError)
{
    const RefusalCase& c = GetParam();
    Bench(c.geometry);
    for (const auto& s : c.settings)
        host->SetValue(s.first, s.second);
    EXPECT_EQ(InitError(c.id), c.error);
    if (!c.error.empty()) {
        EXPECT_EQ(host->Errors().back().code, 553u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Direct, RefusalTest,
    ::testing::Values(
        RefusalCase{150, Wide16(), {}, "device data width specified niether 16 nor 8!?"},
        RefusalCase{60, {}, {}, "Missing parameter: Bad Block Marker Offset"},
        RefusalCase{60, {}, {{"Bad Block Marker Offset", 32}}, "the value of 'Bad Block Marker Offset' is over range!"},
        RefusalCase{107, {}, {{"Blocks of Private Area", 10}}, "Only Large page devices supportted by this BBM now"},
        RefusalCase{107, LargePage64(), {}, "Missed Special Feature 'Blocks of Private Area'"},
        RefusalCase{107, LargePage64(), {{"Blocks of Private Area", 1004}}, ""},
        RefusalCase{107,
                    LargePage64(),
                    {{"Blocks of Private Area", 1005}},
                    "the value of 'Blocks of Private Area' is over range!"},
        RefusalCase{94, {}, {}, "Only Large page devices supportted by this BBM now"},
        RefusalCase{94, LargePage64(), {}, "Missed Special Feature 'Required good block area: Start block'"},
        RefusalCase{94,
                    LargePage64(),
                    {{"Required good block area: Start block", 0}},
                    "Missed Special Feature 'Required good block area: Number of blocks'"},
        RefusalCase{88, {}, {}, "Only Large page devices supportted by this BBM now"}));

TEST_F(DirectSkipTest, PrivateAreaLimitsTheProgramRange)
{
    auto& b = Bench(LargePage64());
    host->SetValue("Blocks of Private Area", 40);
    ASSERT_EQ(InitError(107), "");
    EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 40u);
    EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 40u);
}

TEST_F(DirectSkipTest, InventecFailsASocketWithABadBlockInBlocksZeroToNine)
{
    auto& b = Bench(LargePage64());
    ASSERT_EQ(InitError(88), "");
    b.SetFactoryBad(0, 9);
    b.SetFactoryBad(1, 10);
    ASSERT_FALSE(b.PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x1);
    EXPECT_EQ(host->MisCompares()[0].address, 9u * 4096 + 2048);
    EXPECT_EQ(host->MisCompares()[0].data, 0);
    EXPECT_EQ(b.Scheme()->m_bad_blk_num[0], 0u);
    EXPECT_EQ(b.Scheme()->m_bad_blk_found[0], 1u);
    ASSERT_EQ(b.Scheme()->m_bad_blk_num[1], 1u);
    EXPECT_EQ(b.Scheme()->m_bad_blk_list[1][0].bad_block, 10u);
    EXPECT_EQ(b.Translate(9), (Phys{9, 9, 9, 9}));
    EXPECT_EQ(b.Translate(10), (Phys{10, 11, 10, 10}));

    // The host ending the operation turns into the algorithm's error.
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    auto r = b.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Unknown error calling ReportBadBlock");
}

TEST_F(DirectSkipTest, RequiredGoodAreaOfSizeZeroListsEveryBlock)
{
    auto& b = Bench(LargePage64());
    host->SetValue("Required good block area: Start block", 0);
    host->SetValue("Required good block area: Number of blocks", 0);
    ASSERT_EQ(InitError(94), "");
    b.SetFactoryBad(0xF, {1, 2});
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());
    EXPECT_EQ(b.Scheme()->m_bad_blk_num[3], 2u);
    EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
}

TEST_F(DirectSkipTest, EmpReportsBothBootBlocks)
{
    auto& b = Bench();
    ASSERT_EQ(InitError(146), "");
    // Blocks 0 and 1 marked the way the template reads them (words 0, 1, 5).
    for (u32 blk : {0u, 1u}) {
        std::vector<u8> page(b.PageBytes(), 0xFF);
        for (u32 w : {0u, 1u, 5u})
            page[2048 + w] = 0;
        for (u32 p = 0; p < 2; ++p)
            b.Device(2).Program(blk, p, page.data(), b.PageBytes());
    }
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_TRUE(LogHas("Block 0 is bad on Skt"));
    EXPECT_EQ(LogCount("\tMBBS block of DUT3\tis bad\n"), 1);
    EXPECT_EQ(LogCount("\tIFBS block of DUT3\tis bad\n"), 1);
    // The base check's report, then the two boot-block reports.
    ASSERT_EQ(host->MisCompares().size(), 3u);
    for (const auto& m : host->MisCompares())
        EXPECT_EQ(m.dut_mask, 0x4);
    EXPECT_EQ(host->MisCompares()[2].data, 0);
}

// ---- MLC page skipping ----

struct MlcCase {
    u32 id;
    u32 block;
    u32 page;
    bool supplied;
};

class MlcTest : public DirectFixture, public ::testing::WithParamInterface<MlcCase> {};

TEST_P(MlcTest, FixedPages)
{
    const MlcCase& c = GetParam();
    auto g = testsupport::SchemeGeometry{};
    g.pages_per_blk = 256;
    g.dev_blocks = g.img_blocks = 64;
    g.blk_bad_max = 4;
    auto& b = Bench(g);
    b.SetPatternImage(2);
    ASSERT_EQ(InitError(c.id), "");
    BadBlockMgr::DATA_MODE_E mode{};
    auto d = Pages(c.block, c.page, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(d[0] != nullptr, c.supplied);
    // A read stores every page.
    u8* r = nullptr;
    host->RunOperation([&] {
        b.Scheme()->PageDataGetRead(c.block, c.page, r, window);
        return 0;
    });
    EXPECT_NE(r, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Direct, MlcTest,
                         ::testing::Values(MlcCase{98, 0, 1, true}, MlcCase{98, 0, 2, false}, MlcCase{98, 0, 5, false},
                                           MlcCase{98, 0, 6, true}, MlcCase{98, 0, 126, false},
                                           MlcCase{98, 0, 127, false}, MlcCase{98, 0, 128, true},
                                           MlcCase{98, 1, 2, true}, MlcCase{138, 0, 3, true}, MlcCase{138, 0, 4, false},
                                           MlcCase{138, 0, 9, false}, MlcCase{138, 0, 10, true},
                                           MlcCase{138, 1, 4, true}, MlcCase{176, 0, 9, false},
                                           MlcCase{186, 0, 127, false}, MlcCase{186, 0, 125, true}));

TEST_F(DirectSkipTest, Mlc3LeavesBlankPagesOutOnlyWhileProgramming)
{
    auto& b = Bench();
    std::vector<u8> image(std::size_t(2) * b.BlockBytes(), 0xFF);
    image[b.PageBytes() * 3 + 100] = 0xFE;  // page 3 of block 0 holds one bit
    host->SetImage(image);
    ASSERT_EQ(InitError(139), "");
    BadBlockMgr::DATA_MODE_E mode{};
    host->SetOpInfo(AlgorithmTypes::PROGRAM);
    EXPECT_EQ(Pages(0, 2, mode)[0], nullptr);
    EXPECT_NE(Pages(0, 3, mode)[0], nullptr);
    host->SetOpInfo(AlgorithmTypes::VERIFY);
    EXPECT_NE(Pages(0, 2, mode)[0], nullptr);

    host->SetOpInfo(AlgorithmTypes::PROGRAM);
    ASSERT_FALSE(b.Program(b.WholeImage()).failed());
    EXPECT_EQ(b.Device(0).ProgrammedBlocks(), (std::set<u32>{0}));
    EXPECT_TRUE(b.Device(0).Programmed(0, 3));
    EXPECT_FALSE(b.Device(0).Programmed(0, 2));
}

}  // namespace
