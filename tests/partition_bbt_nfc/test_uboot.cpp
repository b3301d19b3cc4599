// "Multiple Partition Uboot": the two table pages of the last blocks, the
// page check of the bad-block scan and the table-area check.
#include <gtest/gtest.h>

#include <cstring>

#include "bbt_check.h"

namespace {

using namespace bbtcheck;

constexpr u32 kId = 184;
const std::vector<Part> kParts = {{0, 29, 25}, {30, 59, 20}};

class Uboot : public TableBench {};

TEST_F(Uboot, WritesTheTableAndItsMirrorInTheLastTwoBlocks)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    ASSERT_FALSE(bench.Init(kId).failed());
    EXPECT_TRUE(host->BlockEnableGet(1, 62));
    EXPECT_TRUE(host->BlockEnableGet(1, 63));
    bench.SetFactoryBad(0, 5);
    bench.SetFactoryBad(0, 6);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    // A socket without bad blocks: the known-answer pages.
    EXPECT_EQ(bench.Device(1).Page(63, 0), NfcEmptyTable(true));
    EXPECT_EQ(bench.Device(1).Page(62, 0), NfcEmptyTable(false));
    // Bad blocks 5 and 6: table byte 1 = C3, every sector a codeword.
    const Bytes p = bench.Device(0).Page(63, 0);
    EXPECT_EQ(p[1], 0xC3);
    EXPECT_EQ(BadCells(p, 64, NfcOffset), (std::set<u32>{5, 6}));
    EXPECT_EQ(std::memcmp(&p[512], "Bbt0\x01\xFF\xFF", 7), 0);
    for (int sec = 0; sec < 4; ++sec)
        EXPECT_TRUE(NfcSectorValid(&p[528 * sec])) << sec;
    // The rest of both blocks blank, whatever the image holds; the blocks
    // are not translated.
    EXPECT_EQ(bench.Device(0).Page(63, 1), Bytes(2176, 0xFF));
    EXPECT_EQ(bench.Translate(63), (std::array<u32, 4>{63, 63, 63, 63}));
    EXPECT_EQ(bench.Translate(5)[0], 7u);
}

TEST_F(Uboot, BadBlockInTheTableAreaFailsTheSocket)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    ASSERT_FALSE(bench.Init(kId).failed());
    bench.SetFactoryBad(1, 61);
    bench.SetFactoryBad(1, 63);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].op, AlgorithmTypes::BAD_BLOCK_CHECK);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host->MisCompares()[0].data, 0u);
    EXPECT_TRUE(LogHas("Device failed due to bad block in table area: skt:1 blkNum:61"));
}

TEST_F(Uboot, PageCheckNeedsAllThreeMarkBytes)
{
    testsupport::SchemeBench bench(*host, Small());
    SetParts(kParts);
    ASSERT_FALSE(bench.Init(kId).failed());
    BadBlockMgr* s = bench.Scheme();
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_PAGECHECK);
    std::vector<std::uint16_t> value(2176), mask(2176), result(2176, 0);
    int page = -1;
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s->BB_MarkGetNumPages(7), 1);
    EXPECT_EQ(s->BB_MarkQueryPage(0, 7, page, value.data(), mask.data()), 1);
    EXPECT_EQ(page, 0);
    for (u32 i = 0; i < 2176; ++i) {
        EXPECT_EQ(value[i], 0x00FF);
        EXPECT_EQ(mask[i], (i == 512 || i == 517 || i == 2048) ? 0 : 0x00FF) << i;
    }
    result[512] = 0x3;
    result[2048] = 0x3;
    result[517] = 0x2;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 7, result.data()), 0);
    result[517] = 0;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 8, result.data()), 0);
    std::vector<std::uint8_t> bb(64, 0xEE);
    EXPECT_TRUE(s->BB_GetBadBlockInfo(bb.data()));
    EXPECT_EQ(bb[7], 0x2);
    EXPECT_EQ(bb[8], 0x0);
    EXPECT_EQ(std::count(bb.begin(), bb.end(), 0), 63);
}

TEST_F(Uboot, RefusesTablesLargerThanOnePage)
{
    testsupport::SchemeBench bench(*host, Small(8196));
    SetParts({{0, 29, 25}});
    auto r = bench.Init(kId);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->file, "Bad block manager does not support creating tables larger than 1 page.");
}

}  // namespace
