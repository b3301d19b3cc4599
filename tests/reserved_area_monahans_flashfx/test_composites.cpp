// The two composites that share the device between registered schemes:
// Monahans + FlashFX Pro 4.1 (236) and Qualcomm v2.1 + FlashFX Pro 4.1
// (279).
#include <gtest/gtest.h>

#include "bbm/schemes/reserved_area/BBMgr_Monahans_FX41_MIX.h"
#include "bbm/schemes/reserved_area/BBMgr_QualcommMPF_21_FlashFX_Pro_4.h"
#include "reserved_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace reserved_tests;

namespace {

class Composite : public RaTest {
protected:
    // RunOperation catches what BlockNumTranslate raises, and ErrorText turns it into text. A
    // translation that succeeds gives "<no error>", so it cannot pass for the expected message.
    std::string TranslateError(testsupport::SchemeBench& bench, u32 logical)
    {
        u32 phys[4] = {};
        return ErrorText(host->RunOperation([&] {
            bench.Scheme()->BlockNumTranslate(logical, phys);
            return 0;
        }));
    }
};

const Bytes kTag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

TEST_F(Composite, MonahansFrontFlashFxMiddleReserveTop)
{
    Set("MON: Number of Reserved blocks", 5);
    testsupport::SchemeBench bench(*host, Spare64());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(236).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Bad blocking scheme = Monahans BBM"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    auto* mix = static_cast<BBMgr_Monahans_FX41_MIX*>(bench.Scheme());
    // The inner area is what the Monahans parts leave: 1024 blocks less blocks 0-5 in front and
    // the five reserved at the top, 1019-1023. Inner block n is device block n + 6.
    EXPECT_EQ(mix->m_pFxMgr->m_dev_blocks, 1013u);
    // FlashFX: 23 reserved of 1013, 990 user blocks and two headers.
    EXPECT_EQ(mix->NumBlocksProgGet(), 998u);
    // The header pair follows the user blocks in logical order: 6 front blocks + 990 user blocks =
    // 996, then 997.
    EXPECT_TRUE(host->BlockEnabled(1, 996));
    EXPECT_TRUE(host->BlockEnabled(1, 997));
    // The answer changes exactly at block 6, where the FlashFX area starts.
    EXPECT_EQ(mix->QueryExpOnChipECCState(5), 0);
    EXPECT_EQ(mix->QueryExpOnChipECCState(6), 15);

    // Block 600 lies in the FlashFX area and 1020 in the Monahans reserve. The front manager
    // counts both, while the inner one sees just 600, under its own number 600 - 6 = 594.
    bench.SetFactoryBad(0, 600);
    bench.SetFactoryBad(0, 1020);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(mix->m_pFrontMgr->m_bad_blk_num[0], 2u);
    ASSERT_EQ(mix->m_pFxMgr->m_bad_blk_num[0], 1u);
    EXPECT_EQ(mix->m_pFxMgr->m_bad_blk_list[0][0].bad_block, 594u);
    EXPECT_EQ(bench.Translate(5), (Phys{5, 5, 5, 5}));
    EXPECT_EQ(bench.Translate(6), (Phys{6, 6, 6, 6}));
    // Inner block 594 goes to the inner reserve's top below the headers.
    EXPECT_EQ(bench.Translate(600), (Phys{1016, 600, 600, 600}));
    // The inner area ends at device block 1018, so the headers take 1017 and 1018, and 1016 is the
    // first block below them for a relocation.
    EXPECT_EQ(bench.Translate(996), (Phys{1017, 1017, 1017, 1017}));
    // 1019 is 6 + 1013, the first number past the inner area, and is refused instead of reaching
    // into the Monahans reserve.
    EXPECT_EQ(TranslateError(bench, 1019), "BlockNumTranslate() blk over range!");

    // Header page: the FlashFX BMP page with the tag over spare bytes 0-7.
    PatternWindow w(bench, 996, 1);
    ASSERT_FALSE(bench.Program(w.info).failed());
    const Bytes h = bench.Device(1).Page(1017, 0);
    EXPECT_EQ(Slice(h, 0, 2), (Bytes{0xDB, 0xC0}));
    EXPECT_EQ(Slice(h, 2048, 8), kTag);
    // Page 1 of a header block is the image's (through scheme 108).
    Bytes image(bench.PageBytes());
    bench.PatternPage(996, 1, image.data());
    EXPECT_EQ(bench.Device(1).Page(1017, 1), image);
    // Block 0 carries the Monahans table of every bad block.
    PatternWindow w0(bench, 0, 1);
    // The count of 2 covers 600 as well as 1020, although the inner manager is the one that
    // relocates 600.
    const Bytes t = SchemePage(*host, bench, 0, 63, w0.info, 0);
    EXPECT_EQ(Slice(t, 0, 4), (Bytes{'N', 'R', 2, 0}));
}

// The FlashFX area's first block is device block 6, not the device's
// block 0: bad, it is relocated like any other.
TEST_F(Composite, MonahansMixRelocatesABadFirstFlashFxBlock)
{
    Set("MON: Number of Reserved blocks", 5);
    testsupport::SchemeBench bench(*host, Spare64());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(236).failed());
    bench.SetFactoryBad(1, 6);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());
    // Inner block 0 goes to 1016 on the second socket alone; the empty miscompare list above shows
    // that the socket was not refused for it.
    EXPECT_EQ(bench.Translate(6), (Phys{6, 1016, 6, 6}));
}

TEST_F(Composite, MonahansMixNeedsRoomForTheFlashFxArea)
{
    Set("MON: Number of Reserved blocks", 5);
    // 1020 front blocks and 5 reserved ones already exceed the 1024 of the device, so Init must
    // refuse before an inner area is set up.
    Set("MONFX41_MIX: Monahans blocks", 1020);
    testsupport::SchemeBench bench(*host, Spare64());
    bench.SetActiveDuts(0xF);
    EXPECT_EQ(ErrorText(bench.Init(236)), "the value of 'MONFX41_MIX: Monahans blocks' is over range!");
}

void QmpSettings(sim::SimHost& host, u32 offset)
{
    host.SetValue("QMP Max Partitions", 3);
    host.SetValue("QMP Data Offset", offset);
    // Each row is start, end and length in blocks. The last partition runs from 200 to 1023, and
    // its start becomes the start of the FlashFX area.
    const u32 parts[3][3] = {{0, 99, 90}, {100, 199, 90}, {200, 1023, 800}};
    for (int i = 0; i < 3; ++i) {
        const std::string p = "QMP Partition " + std::to_string(i) + " ";
        host.SetValue(p + "Start", parts[i][0]);
        host.SetValue(p + "End", parts[i][1]);
        host.SetValue(p + "Length", parts[i][2]);
    }
}

TEST_F(Composite, QualcommFrontFlashFxFromTheLastPartition)
{
    QmpSettings(*host, 0);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(279).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "m_FXstartBlock= #200 \n"));
    auto* mix = static_cast<BBMgr_QualcommMPF_21_FX4*>(bench.Scheme());
    // Partition 2 leaves 1024 - 200 = 824 blocks to the inner manager.
    EXPECT_EQ(mix->m_pFxMgr->m_dev_blocks, 824u);
    // 200 front blocks, 805 user blocks and two headers make 1007, which puts the headers at
    // logical 1005 and 1006.
    EXPECT_EQ(mix->NumBlocksProgGet(), 1007u);
    EXPECT_EQ(mix->QueryExpOnChipECCState(300), 0);
    bench.SetFactoryBad(0, 150);
    bench.SetFactoryBad(0, 300);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(mix->m_pFxMgr->m_bad_blk_num[0], 1u);
    // Device block 300 is inner block 300 - 200 = 100. Block 150 belongs to the front manager and
    // is missing from this list.
    EXPECT_EQ(mix->m_pFxMgr->m_bad_blk_list[0][0].bad_block, 100u);
    EXPECT_EQ(mix->m_pFrontMgr->m_bad_blk_num[0], 1u);
    EXPECT_EQ(bench.Translate(200), (Phys{200, 200, 200, 200}));
    // The headers hold 1022 and 1023, so the relocation takes 1021, the next block down.
    EXPECT_EQ(bench.Translate(300), (Phys{1021, 300, 300, 300}));
    EXPECT_EQ(bench.Translate(1005), (Phys{1022, 1022, 1022, 1022}));

    PatternWindow w(bench, 1005, 1);
    const Bytes h = SchemePage(*host, bench, 1005, 0, w.info, 2);
    EXPECT_EQ(Slice(h, 0, 2), (Bytes{0xDB, 0xC0}));
    EXPECT_EQ(Slice(h, 2048, 8), kTag);
    const u32 c = RefDcl(h.data(), 512);
    // The low 22 bits of the code are packed from the top into three bytes, and the two spare low
    // bits are set. A value of 1 gives 00 00 07.
    const Bytes code = {u8(c >> 14), u8(c >> 6), u8((c << 2) | 3)};
    EXPECT_EQ(Slice(h, 2048 + 8, 3), code);
    EXPECT_EQ(Slice(h, 2048 + 12, 3), code);
}

TEST_F(Composite, QualcommDataOffsetMovesTheFlashFxStart)
{
    // Two blocks of 64 pages with 2048 + 128 bytes each, so the offset counts spare bytes too.
    QmpSettings(*host, 2 * 64 * 2176);
    host->SetValue("QMP Partition 0 Start", 2);  // the data offset lies below it
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_EQ(ErrorText(bench.Init(279)), "<no error>");
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(static_cast<BBMgr_QualcommMPF_21_FX4*>(bench.Scheme())->m_dwFrontExtra, 2u);
    // The two extra front blocks shift the logical numbers only: logical 202 is the first FlashFX
    // block and still lands on device block 200.
    EXPECT_EQ(bench.Translate(202), (Phys{200, 200, 200, 200}));
}

TEST_F(Composite, QualcommMixRefusesSmallPages)
{
    QmpSettings(*host, 0);
    testsupport::SchemeBench bench(*host, SmallPage());
    bench.SetActiveDuts(0xF);
    EXPECT_EQ(ErrorText(bench.Init(279)), "Only 2048 page devices supportted by this BBM now");
}

}  // namespace
