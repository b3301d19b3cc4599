// Mode4 / Mode5: image one block up, table page in block 0.
#include <cstring>

#include "skip_bench.h"

using namespace skiptest;

namespace {

Bytes Head(const char* tag, std::initializer_list<u8> rest)
{
    Bytes b(tag, tag + 13);
    b.insert(b.end(), {0x00, 0xFF, 0xFF});
    b.insert(b.end(), rest);
    return b;
}

struct ModeCase {
    u32 id;
    Bytes clean_head;  // table page of a socket without bad blocks
    Bytes bad_head;    // with bad blocks 5 and 9
};

class ModeTables : public SkipFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTables, TablePageInBlockZeroAndImageShiftedUp)
{
    const ModeCase& c = GetParam();
    Bench(30);
    bench->SetFactoryBad(0, 5);
    bench->SetFactoryBad(0, 9);
    Run(c.id, 31);

    EXPECT_EQ(bench->Scheme()->NumBlocksProgGet(), 31u);
    EXPECT_EQ(bench->Scheme()->NumBlocksReadGet(), 30u);
    EXPECT_EQ(bench->Translate(0), (Phys{1, 1, 1, 1}));
    EXPECT_EQ(bench->Translate(3), (Phys{4, 4, 4, 4}));
    EXPECT_EQ(bench->Translate(4), (Phys{6, 5, 5, 5}));
    EXPECT_EQ(bench->Translate(8), (Phys{11, 9, 9, 9}));
    EXPECT_EQ(bench->Translate(30), (Phys{0, 0, 0, 0}));

    for (u32 page : {0u, 63u}) {
        const Bytes bad = DevPage(0, 0, page);
        EXPECT_EQ(Slice(bad, 0, c.bad_head.size()), c.bad_head);
        EXPECT_TRUE(AllFF(bad, c.bad_head.size(), bad.size()));
        const Bytes clean = DevPage(2, 0, page);
        EXPECT_EQ(Slice(clean, 0, c.clean_head.size()), c.clean_head);
        EXPECT_TRUE(AllFF(clean, c.clean_head.size(), clean.size()));
    }
    EXPECT_EQ(DevPage(0, 6, 7), bench->ImagePage(4, 7));
    EXPECT_EQ(DevPage(1, 1, 0), bench->ImagePage(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Products, ModeTables,
    ::testing::Values(ModeCase{53, Head("NAND128MMODE4", {0x01, 0x00, 0x00}),
                               Head("NAND128MMODE4", {0x03, 0x00, 0x00, 0x05, 0x00, 0x09, 0x00})},
                      ModeCase{72, Head("NAND002GMODE5", {0x01, 0x00, 0x00, 0x00}),
                               Head("NAND002GMODE5", {0x03, 0x00, 0x00, 0x00, 0x05, 0x00, 0x09, 0x00})}),
    [](const auto& info) { return info.param.id == 53 ? std::string("Mode4") : std::string("Mode5"); });

TEST_F(SkipFixture, ModeOffsetLeavesLowBlocksAloneAndWritesNoTable)
{
    Bench(30);
    host->SetValue("device blocks offset", 2);
    bench->SetFactoryBad(1, 1);
    Run(53);
    EXPECT_EQ(bench->Scheme()->NumBlocksProgGet(), 30u);
    EXPECT_EQ(bench->Scheme()->NumBlocksReadGet(), 30u);
    EXPECT_EQ(bench->Translate(0), (Phys{3, 4, 3, 3}));
    for (u32 b = 0; b < 3; ++b)
        EXPECT_FALSE(bench->Device(0).Programmed(b, 0)) << b;
    EXPECT_EQ(DevPage(0, 3, 0), bench->ImagePage(0, 0));
}

TEST_F(SkipFixture, ModeImageNearDeviceSizeKeepsRoomForBadBlocks)
{
    Bench(1024, {}, 1);
    ASSERT_FALSE(bench->Init(72).failed());
    EXPECT_EQ(bench->Scheme()->NumBlocksProgGet(), 1005u);
    EXPECT_EQ(bench->Scheme()->NumBlocksReadGet(), 1004u);
}

TEST_F(SkipFixture, OnlyMode5EnablesTheTableBlock)
{
    Bench(30);
    ASSERT_FALSE(bench->Init(53).failed());
    EXPECT_TRUE(host->BlockEnableCalls().empty());
    bench->Destroy();
    host->ResetBlockEnables();
    ASSERT_FALSE(bench->Init(72).failed());
    const auto& calls = host->BlockEnableCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, 1u);
    EXPECT_EQ(calls[0].block, 30u);
    EXPECT_EQ(calls[1].kind, 0u);
    EXPECT_EQ(calls[1].block, 30u);
    EXPECT_GE(host->BlockEnableCommits(), 1);
}

TEST_F(SkipFixture, ModeOffsetBeyondTheDeviceIsRefused)
{
    Bench(30);
    host->SetValue("device blocks offset", 1004);
    const auto r = bench->Init(53);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_NE(r.error->text.find("device blocks offset"), std::string::npos);
}

}  // namespace
