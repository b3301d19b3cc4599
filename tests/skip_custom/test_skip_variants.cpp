// The small skip variants: block 0 pinned, block 0 alone, the plain-skip
// twins, the re-mark block, the block table in block 0, the Phoenix
// partitions and the registration aliases.
#include <cstring>

#include "buffer_window.h"
#include "skip_bench.h"
#include "event_log.h"

using testsupport::LoggedContaining;

using namespace skiptest;

namespace {

// ---- block 0 pinned -------------------------------------------------------

class PinnedBlock0 : public SkipFixture, public ::testing::WithParamInterface<u32> {};

TEST_P(PinnedBlock0, LogicalZeroStaysOnBlockZeroAndOthersSkipFromIt)
{
    Bench(30);
    bench->SetFactoryBad(1, 1);
    bench->SetFactoryBad(1, 2);
    Run(GetParam());
    EXPECT_EQ(bench->Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench->Translate(1), (Phys{1, 3, 1, 1}));
    EXPECT_EQ(bench->Translate(2), (Phys{2, 4, 2, 2}));
    EXPECT_EQ(DevPage(1, 4, 5), bench->ImagePage(2, 5));
}

INSTANTIATE_TEST_SUITE_P(Schemes, PinnedBlock0, ::testing::Values(254u, 228u));

TEST_F(SkipFixture, CheckImageEccAcceptsBadBlockZero)
{
    Bench(30);
    bench->SetFactoryBad(2, 0);
    Run(254);
    EXPECT_TRUE(host->MisCompares().empty());
    EXPECT_EQ(bench->Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench->Translate(1), (Phys{1, 1, 2, 1}));
    EXPECT_EQ(bench->Translate(2), (Phys{2, 2, 3, 2}));
    EXPECT_TRUE(bench->Scheme()->NeedBBMStyleErase());
}

TEST_F(SkipFixture, CheckImageEccStillRefusesRequiredAreaAndCount)
{
    Bench(30);
    host->SetValue("Required good block area: Start block", 0);
    host->SetValue("Required good block area: Number of blocks", 10);
    bench->SetFactoryBad(0, 0);  // block 0 itself is accepted
    bench->SetFactoryBad(1, 4);
    ASSERT_FALSE(bench->Init(254).failed());
    EXPECT_FALSE(bench->PowerUp().failed());
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Bad block in Required good block area on Skt3"));
    EXPECT_EQ(Reports(0x2), 1);
    EXPECT_EQ(Reports(0x1), 0);
}

TEST_F(SkipFixture, Omap4fx7500RefusesBadBlockZero)
{
    Bench(30);
    bench->SetFactoryBad(3, 0);
    ASSERT_FALSE(bench->Init(228).failed());
    EXPECT_FALSE(bench->PowerUp().failed());
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Block 0 is bad on Skt1"));
    EXPECT_EQ(Reports(0x8), 1);
    EXPECT_FALSE(bench->Scheme()->NeedBBMStyleErase());
}

// ---- block 0 only, plain twins ------------------------------------------------

TEST_F(SkipFixture, Block0OnlyClosesAllButFirstAndLastBlock)
{
    Bench(1024, {}, 1);
    ASSERT_FALSE(bench->Init(209).failed());
    EXPECT_EQ(bench->Scheme()->NumBlocksProgGet(), 1024u);
    EXPECT_TRUE(host->BlockEnabled(1, 0));
    EXPECT_FALSE(host->BlockEnabled(1, 1));
    EXPECT_FALSE(host->BlockEnabled(1, 1022));
    EXPECT_TRUE(host->BlockEnabled(1, 1023));
    for (const auto& c : host->BlockEnableCalls())
        EXPECT_NE(c.block, 1023u);
}

// With bad blocks listed, the logical blocks stop where the skip
// translation still has a block on every socket: the last block, left open
// by the host, is no longer one of them (its translation would lie past
// the device).
TEST_F(SkipFixture, Block0OnlyEndsWhereTheSocketWithMostBadBlocksEnds)
{
    Bench(1024, {}, 1);
    bench->SetFactoryBad(0, 3);
    bench->SetFactoryBad(2, 5);
    bench->SetFactoryBad(2, 700);
    ASSERT_FALSE(bench->Init(209).failed());
    ASSERT_FALSE(bench->PowerUp().failed());
    EXPECT_EQ(bench->Scheme()->NumBlocksProgGet(), 1022u);
    EXPECT_EQ(bench->Scheme()->NumBlocksReadGet(), 1022u);
    Phys last{};
    EXPECT_FALSE(bench->TranslateOp(1021, last).failed());
    EXPECT_EQ(last, (Phys{1022, 1021, 1023, 1021}));
}

TEST_F(SkipFixture, PlainTwinsSkipLikeSkipBadBlocks)
{
    for (u32 id : {251u, 242u}) {
        SCOPED_TRACE(id);
        Bench(1024, {}, 1);
        bench->SetFactoryBad(0, 3);
        ASSERT_FALSE(bench->Init(id).failed());
        ASSERT_FALSE(bench->PowerUp().failed());
        EXPECT_EQ(bench->Scheme()->NumBlocksProgGet(), id == 242 ? 1005u : 1004u);
        EXPECT_EQ(bench->Translate(3), (Phys{4, 3, 3, 3}));
        Phys last{};
        EXPECT_FALSE(bench->TranslateOp(1003, last).failed());
        EXPECT_EQ(last, (Phys{1004, 1003, 1003, 1003}));
        bench->Destroy();
    }
}

// ---- re-mark block ---------------------------------------------------------

class Remark : public SkipFixture {
protected:
    // Program of the re-mark block alone (logical 1004), from a window
    // that holds that image block.
    void ProgramRemark()
    {
        remark.assign(bench->BlockBytes(), 0);
        for (u32 p = 0; p < bench->Geometry().pages_per_blk; ++p)
            bench->PatternPage(1004, p, &remark[std::size_t(p) * bench->PageBytes()]);
        auto r = bench->Program(testsupport::BufferWindow(remark, 1004, bench->BlockBytes()));
        ASSERT_FALSE(r.failed()) << r.error->text;
    }
    Bytes RemarkImagePage(u32 page) const
    {
        const auto at = remark.begin() + long(page) * bench->PageBytes();
        return Bytes(at, at + bench->PageBytes());
    }
    Bytes remark;
};

TEST_F(Remark, ListPageIsTheImagesUntilTheBadBlocksAreKnown)
{
    Bench(1024, {}, 1);
    ASSERT_FALSE(bench->Init(238).failed());
    ProgramRemark();
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(DevPage(s, 1023, 63), RemarkImagePage(63)) << "DUT " << s + 1;
    // A window without the block's pages is refused, as for any page.
    u32 phys[4] = {};
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    ImagePageInfo none = host->Window(0, 1, bench->BlockBytes());
    const auto r = host->RunOperation([&] {
        bench->Scheme()->BlockNumTranslate(1004, phys);
        bench->Scheme()->PageDataGet(1004, 0, mode, data, none);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
}

TEST_F(Remark, MarkPagesAndListPageOnTheLastBlock)
{
    Bench(1024, {}, 1);
    bench->SetFactoryBad(0, 7);
    bench->SetFactoryBad(0, 300);
    Run(238, 1);
    EXPECT_EQ(bench->Scheme()->NumBlocksProgGet(), 1005u);
    EXPECT_EQ(bench->Translate(1004), (Phys{1023, 1023, 1023, 1023}));
    EXPECT_TRUE(host->BlockEnabled(1, 1004));
    EXPECT_TRUE(bench->Scheme()->NeedBBMStyleErase());
    ProgramRemark();

    Bytes mark(bench->PageBytes(), 0xFF);
    std::memcpy(mark.data(), "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!", 41);
    mark[2048 + 48] = 0x00;
    for (u32 p : {0u, 1u, 60u, 62u})
        EXPECT_EQ(DevPage(1, 1023, p), mark) << p;
    for (u32 p : {2u, 59u, 61u})
        EXPECT_EQ(DevPage(1, 1023, p), Bytes(bench->PageBytes(), 0xFF)) << p;

    Bytes list(bench->PageBytes(), 0x00);
    const u8 blocks[] = {0, 0, 0, 7, 0, 0, 0x01, 0x2C};
    std::memcpy(list.data(), blocks, sizeof blocks);
    EXPECT_EQ(DevPage(0, 1023, 63), list);
    EXPECT_EQ(DevPage(2, 1023, 63), Bytes(bench->PageBytes(), 0x00));
}

TEST_F(Remark, SocketWithABadLastBlockIsRefused)
{
    Bench(1024, {}, 1);
    bench->SetFactoryBad(1, 1023);
    bench->SetFactoryBad(2, 1022);
    ASSERT_FALSE(bench->Init(238).failed());
    EXPECT_FALSE(bench->PowerUp().failed());
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Skt3: last block 1023 is bad; the re-mark block must be good"));
    EXPECT_EQ(Reports(0x2), 1);
    EXPECT_EQ(Reports(0x4), 0);
}

TEST_F(Remark, NewDevicesGetOnlyTheirOwnList)
{
    Bench(1024, {}, 1);
    bench->SetFactoryBad(1, 5);
    bench->SetFactoryBad(1, 6);
    Run(238, 1);
    bench->Device(1).Clear();
    bench->SetFactoryBad(1, 9);
    ASSERT_FALSE(bench->PowerUp().failed());
    ProgramRemark();
    Bytes list(bench->PageBytes(), 0x00);
    list[3] = 9;
    EXPECT_EQ(DevPage(1, 1023, 63), list);
}

TEST_F(Remark, MarkPositionSetting)
{
    Bench(1024, {}, 1);
    host->SetValue("BB: mark position", 0);
    Run(238, 1);
    ProgramRemark();
    const Bytes page = DevPage(0, 1023, 0);
    EXPECT_EQ(page[2048], 0x00);
    EXPECT_EQ(page[2048 + 48], 0xFF);

    bench->Destroy();
    host->SetValue("BB: mark position", 64);  // half the spare bytes
    const auto r = bench->Init(238);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
}

TEST_F(Remark, SixteenBitBusExchangesTheMarkTextInPairs)
{
    testsupport::SchemeGeometry g;
    g.page_size = 1024;
    g.spare_sz = 64;
    g.dev_width = 16;
    Bench(1024, g, 1);
    Run(238, 1);
    ProgramRemark();
    const Bytes page = DevPage(0, 1023, 0);
    EXPECT_EQ(Slice(page, 0, 4), (Bytes{'E', 'R', 'M', '-'}));
    EXPECT_EQ(page[38], '!');
    EXPECT_EQ(page[40], 0xFF);
    EXPECT_EQ(page[41], 0x00);
    EXPECT_EQ(page[2048 + 48], 0x00);
}

// ---- block table in block 0 -------------------------------------------------

u32 Entry(const Bytes& page, u32 i)
{
    return u32(page[2 * i]) << 8 | page[2 * i + 1];
}

TEST_F(SkipFixture, SkipBbtTablePageListsEveryLogicalBlock)
{
    Bench(30);
    bench->SetFactoryBad(0, 5);
    bench->SetFactoryBad(0, 6);
    host->SetValue("Special partition end block", 900);
    Run(247);
    EXPECT_FALSE(host->BlockEnabled(1, 900));
    EXPECT_FALSE(host->BlockEnabled(1, 1023));
    EXPECT_TRUE(host->BlockEnabled(1, 899));

    const Bytes bad = DevPage(0, 0, 0);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(Entry(bad, i), i);
    EXPECT_EQ(Entry(bad, 5), 7u);
    EXPECT_EQ(Entry(bad, 6), 8u);
    EXPECT_EQ(Entry(bad, 1001), 1003u);
    EXPECT_EQ(Entry(bad, 1002), 0xFFFFu);
    EXPECT_EQ(Entry(bad, 1003), 0xFFFFu);
    EXPECT_TRUE(AllFF(bad, 2008, bad.size()));

    const Bytes clean = DevPage(1, 0, 0);
    for (u32 i : {0u, 1u, 500u, 1003u})
        EXPECT_EQ(Entry(clean, i), i);
    EXPECT_EQ(DevPage(1, 0, 1), Bytes(bench->PageBytes(), 0xFF));
    EXPECT_EQ(DevPage(0, 7, 0), bench->ImagePage(5, 0));
}

// Tables over several pages (256 entries a page): the table ends n
// entries short, also when the data blocks fill the pages exactly.
TEST_F(SkipFixture, SkipBbtTableOverSeveralPages)
{
    for (u32 dev : {1024u, 1044u}) {
        SCOPED_TRACE(dev);
        testsupport::SchemeGeometry g;
        g.dev_blocks = dev;
        g.page_size = 512;
        g.spare_sz = 16;
        Bench(4, g);
        bench->SetFactoryBad(0, 2);
        bench->SetFactoryBad(0, 3);
        Run(247);
        const u32 data = dev - 20;
        const u32 last = data - 3;  // last entry written on DUT 1
        const Bytes page = DevPage(0, 0, last / 256);
        EXPECT_EQ(Entry(page, last % 256), last + 2);
        if (last % 256 < 255) {
            EXPECT_EQ(Entry(page, last % 256 + 1), 0xFFFFu);
        }
        EXPECT_EQ(Entry(DevPage(0, 0, 0), 2), 4u);
        EXPECT_EQ(Entry(DevPage(1, 0, (data - 1) / 256), (data - 1) % 256), data - 1);
        EXPECT_EQ(DevPage(0, 0, 4), Bytes(bench->PageBytes(), 0xFF));
        EXPECT_EQ(Entry(DevPage(0, 0, 3), 255), 0xFFFFu);
        bench->Destroy();
    }
}

// ---- Phoenix partitions ---------------------------------------------------------

TEST_F(SkipFixture, PhoenixTwoPartitions)
{
    Bench(1024, {}, 1);
    host->SetValue("Phoenix FileSystem Partition Length", 1000);
    bench->SetFactoryBad(1, 1);
    bench->SetFactoryBad(1, 2);
    Run(203, 1);
    EXPECT_EQ(bench->Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench->Translate(1), (Phys{1, 3, 1, 1}));
    EXPECT_EQ(bench->Translate(3), (Phys{3, 5, 3, 3}));
    EXPECT_EQ(bench->Translate(4), (Phys{8, 8, 8, 8}));
    EXPECT_EQ(bench->Translate(1003), (Phys{1007, 1007, 1007, 1007}));
    EXPECT_TRUE(host->BlockEnabled(1, 1003));
    EXPECT_FALSE(host->BlockEnabled(1, 1004));
    EXPECT_TRUE(host->MisCompares().empty());
}

TEST_F(SkipFixture, PhoenixPartitionOverflowIsReportedAndMappingGoesOn)
{
    Bench(1024, {}, 1);
    host->SetValue("Phoenix FileSystem Partition Length", 1010);  // room for 6 bad blocks
    bench->SetFactoryBad(0x1, {1, 2, 3, 4, 5});
    bench->SetFactoryBad(0x4, {10, 20, 30, 40, 50, 60, 70});
    bench->SetFactoryBad(0x8, {10, 20, 30, 40, 50, 60});
    Run(203, 1);
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Not enough blocks in partition 0 on skt 4 \n"));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Not enough blocks in partition 1 on skt 2 \n"));
    EXPECT_EQ(Reports(0x1), 1);
    EXPECT_EQ(Reports(0x4), 1);
    EXPECT_EQ(Reports(0x8), 0);
    EXPECT_EQ(bench->Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench->Translate(1), (Phys{6, 1, 1, 1}));
}

TEST_F(SkipFixture, PhoenixNeedsItsLength)
{
    Bench(30);
    auto r = bench->Init(203);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Missing parameter: Phoenix FileSystem Partition Length");
    bench->Destroy();
    host->SetValue("Phoenix FileSystem Partition Length", 1017);
    r = bench->Init(203);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
}

// ---- registration aliases --------------------------------------------------------

struct Alias {
    u32 id;
    const char* name;
    u32 twin;  // identifier of the class's own registration
};

class Aliases : public SkipFixture, public ::testing::WithParamInterface<Alias> {};

// The alias builds the bound class: it logs its own name and lays the
// image out exactly as the class's own registration does.
TEST_P(Aliases, BuildTheBoundClassUnderTheirOwnName)
{
    const Alias a = GetParam();
    std::array<Phys, 3> seen[2];
    for (int k = 0; k < 2; ++k) {
        Bench(30);
        // Partition 1 (0 for the v2.1 numbering) holds the image.
        for (u32 n = 0; n <= 16; ++n) {
            const std::string base = "QMP Partition " + std::to_string(n);
            const bool used = n <= 1;
            host->SetValue(base + " Start", used ? 0 : 0xFFFFFFFF);
            host->SetValue(base + " End", used ? 39 : 0xFFFFFFFF);
            host->SetValue(base + " Length", used ? 30 : 0);
        }
        host->SetValue("QMP Max Partitions", 1);
        host->SetValue("QMP Data Offset", 0);
        bench->SetFactoryBad(0, 2);
        Run(k == 0 ? a.id : a.twin);
        if (k == 0) {
            EXPECT_TRUE(LoggedContaining(host->EventLog(), std::string("Bad blocking scheme = ") + a.name));
        }
        seen[k] = {bench->Translate(0), bench->Translate(2), bench->Translate(29)};
        EXPECT_EQ(DevPage(0, 3, 1), bench->ImagePage(2, 1));
        bench->Destroy();
    }
    EXPECT_EQ(seen[0], seen[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, Aliases,
    ::testing::Values(Alias{181, "Skip with Atmel BBM Largepage", 1}, Alias{278, "Skip With 3 ByteECC", 1},
                      Alias{299, "Skip Bad Blocks with ECC", 1}, Alias{266, "QMP v2.1 Enhance", 115},
                      Alias{293, "QMP with Partial OOB Region", 115}, Alias{167, "Harman Multiple Partition V2.1", 26},
                      Alias{256, "Harman Multiple Partition V3 Qoros", 26},
                      Alias{292, "Harman Multiple Partition v4", 26}, Alias{294, "Harman Multiple Partition v4.1", 26},
                      Alias{296, "MP with MX6 BCH ECC", 26}),
    [](const auto& info) { return "id" + std::to_string(info.param.id); });

}  // namespace
