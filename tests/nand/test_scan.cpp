// The scheme-driven scan styles, the mark-code tables and the scheme's own
// erase, through a test scheme.
#include <gtest/gtest.h>

#include "nand_rig.h"
#include "recording_scheme.h"

using namespace nandtest;

namespace {

// Drives the power-up bad-block scan, and in the last test the erase, on a rig of four DUTs whose
// second DUT has bad block 9. Each test first puts the test scheme's answers into the shared
// Recording() log, then builds the rig through Make, and calls Start or the separate power-up
// steps. Pages that the scan is to find must be written before power-up. Results come back through
// Recording(), the primary bad-block array, the devices and the host's logs. TearDown resets the
// log so that one test's answers do not reach the next.
class StdNandScan : public ::testing::Test {
protected:
    void TearDown() override { Recording() = RecordingLog{}; }

    std::unique_ptr<Rig> Make(std::uint32_t detection)
    {
        auto rig = std::make_unique<Rig>(Config(sim::ProgrammerConfig::Standard(), {{{}, {9}, {}, {}}}));
        rig->host().SetValue("Bad block handling type", kRecordingSchemeId);
        // Zero leaves the host's value unset instead of storing 0.
        if (detection)
            rig->host().SetValue("bad block detection", detection);
        return rig;
    }
};

TEST_F(StdNandScan, TablePagesReachTheSchemePerDut)
{
    Recording().style = BBMARK_TABLE;
    Recording().tableBlock = 20;
    Recording().bbInfo.assign(1024, 0);
    // One bit per DUT: 0x5 marks block 33 bad on device indexes 0 and 2, a pattern the rig's own
    // bad block cannot produce.
    Recording().bbInfo[33] = 0x5;
    auto rig = Make(1);
    for (int d = 0; d < 4; ++d) {
        std::vector<std::uint8_t> page(kPageBytes, 0xFF);
        // The first byte differs per DUT (0x10 to 0x13), so data delivered under the wrong DUT
        // index shows.
        page[0] = static_cast<std::uint8_t>(0x10 + d);
        page[1] = 0xA5;
        rig->dev(d).WritePage(20, 0, page);
    }
    ASSERT_NO_FATAL_FAILURE(rig->Start());
    for (int d = 0; d < 4; ++d) {
        ASSERT_EQ(Recording().tableWords[d].size(), 8u);
        EXPECT_EQ(Recording().tableWords[d][0] & 0xFF, 0x10 + d) << d;
        EXPECT_EQ(Recording().tableWords[d][1] & 0xFF, 0xA5) << d;
    }
    // The scheme's table replaces the factory marks.
    EXPECT_EQ(rig->nand->m_PrimaryBadBlockInfo_p[33], 0x5);
    EXPECT_EQ(rig->nand->m_PrimaryBadBlockInfo_p[9], 0);
}

TEST_F(StdNandScan, CheckPageComparesEachWordOfEachDut)
{
    Recording().style = BBMARK_PAGECHECK;
    Recording().checkBlock = 4;
    Recording().bbInfo.assign(1024, 0);
    auto rig = Make(1);
    std::vector<std::uint8_t> page(kPageBytes, 0xFF);
    page[2] = 0x00;
    rig->dev(3).WritePage(4, 0, page);
    ASSERT_NO_FATAL_FAILURE(rig->Start());
    ASSERT_EQ(Recording().checkResults.size(), 8u);
    // Only device 3 differs in word 2, giving 1 << 3 = 0x8; word 1 matches on all four.
    EXPECT_EQ(Recording().checkResults[2] & 0xF, 0x8);
    EXPECT_EQ(Recording().checkResults[1] & 0xF, 0x0);
}

TEST_F(StdNandScan, SchemeWithoutATableFallsBackOrFails)
{
    // bbInfo stays empty here, so the scheme has no table to give.
    Recording().style = BBMARK_PAGECHECK;
    {
        auto rig = Make(2);
        ASSERT_NO_FATAL_FAILURE(rig->Start());
        EXPECT_TRUE(rig->EventLogHas("Use BBMARK_DEFAULT BB mark style As error met\n"));
        EXPECT_EQ(rig->nand->m_PrimaryBadBlockInfo_p[9], 0x2);  // the factory marks
    }
    {
        auto rig = Make(1);
        ASSERT_FALSE(rig->Init().failed());
        const auto r = rig->PowerUp();
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, "Unknown error calling BadBlockMemUpdate");
        EXPECT_TRUE(rig->EventLogHas("BB mark style As error met\n"));
        ASSERT_FALSE(rig->host().MisCompares().empty());
        EXPECT_EQ(rig->host().MisCompares()[0].op, AlgorithmTypes::BAD_BLOCK_CHECK);
        EXPECT_EQ(rig->host().MisCompares()[0].dut_mask, 0xF);
    }
}

TEST_F(StdNandScan, MarkCodeTableJudgesTheSpareWords)
{
    // Word 0 of the spare area must be 0xFF, word 1 is ignored, word 2 too
    // must be 0xFF: a zero in word 1 alone keeps the block good.
    Recording().specialMark = {BBMARK_LOW_MUST, BBMARK_IGNORE, BBMARK_LOW_MUST, BBMARK_END};
    auto rig = Make(0);
    for (std::uint32_t p : {0u, 1u}) {
        std::vector<std::uint8_t> page(kPageBytes, 0xFF);
        page[2049] = 0x00;
        rig->dev(0).WritePage(30, p, page);
        // Restored so that block 31 tests spare word 2 (2048 + 2) alone.
        page[2049] = 0xFF;
        page[2050] = 0x00;
        rig->dev(2).WritePage(31, p, page);
    }
    ASSERT_NO_FATAL_FAILURE(rig->Start());
    EXPECT_EQ(rig->nand->m_PrimaryBadBlockInfo_p[30], 0);
    // Device index 2 gives 1 << 2 = 0x4.
    EXPECT_EQ(rig->nand->m_PrimaryBadBlockInfo_p[31], 0x4);
    EXPECT_EQ(rig->nand->m_PrimaryBadBlockInfo_p[9], 0x2);
}

TEST_F(StdNandScan, SchemeEraseErasesEachSocketsMappedBlocks)
{
    Recording().schemeErase = true;
    auto rig = Make(0);
    ASSERT_NO_FATAL_FAILURE(rig->Start());
    std::vector<std::uint8_t> page(kPageBytes, 0x11);
    for (int d = 0; d < 4; ++d)
        rig->dev(d).WritePage(1010, 0, page);  // beyond every socket's mapped blocks
    rig->dev(1).WritePage(10, 0, page);        // DUT 2's place of logical 9
    ASSERT_FALSE(rig->Erase().failed());
    EXPECT_TRUE(rig->dev(1).PageErased(10, 0));
    // An erase would have turned the 0x00 mark into 0xFF.
    EXPECT_EQ(rig->dev(1).MarkByte(9, 0), 0x00);  // the bad block is not mapped, not erased
    for (int d = 0; d < 4; ++d)
        EXPECT_FALSE(rig->dev(d).PageErased(1010, 0)) << d;
}

}  // namespace
