// Erase, blank check, read and the single-socket writes of marking and
// zero fill, end to end on the simulated programmer.
#include <gtest/gtest.h>

#include <algorithm>

#include "nand_rig.h"
#include "recording_scheme.h"

using namespace nandtest;

namespace {

// DUT 3 alone has block 5 bad; DUT 2 has block 2 bad.
sim::ProgrammerConfig Sockets(sim::ProgrammerConfig base = sim::ProgrammerConfig::Standard())
{
    // The position in the list is the DUT index, one less than the DUT number, and is also the bit
    // in DUT masks: DUT 2 is index 1, mask 0x2; DUT 3 is index 2, mask 0x4.
    return Config(base, {{{}, {2}, {5}, {}}});
}

std::vector<std::uint8_t> Filled(std::uint8_t v)
{
    return std::vector<std::uint8_t>(kPageBytes, v);
}

// Only blocks below n take part in operations that ask the host (program
// enable), so that a test reads a few blocks rather than the device.
void LimitToBlocks(Rig& rig, std::uint32_t n)
{
    // With n = 0 every block is switched off, which leaves a program run with no image block to
    // write.
    for (std::uint32_t b = n; b < 1024; ++b)
        rig.host().BlockEnableSet(1, b, 0);
}

TEST(StdNandErase, GoodBlocksBlankBadBlocksKeptPerSocket)
{
    Rig rig(Sockets());
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    // Block 5 is dirtied on all four sockets, so the same erase must clear it on three and leave
    // it alone on DUT 3.
    for (int d = 0; d < 4; ++d)
        for (std::uint32_t b : {4u, 5u, 6u, 900u})
            rig.dev(d).WritePage(b, 3, Filled(0x5A));
    // Drops the socket switching done while starting, so the counts below cover the erase alone.
    rig.host().ClearLogs();
    const auto r = rig.Erase();
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(r.result, 0);
    for (int d = 0; d < 4; ++d)
        for (std::uint32_t b = 0; b < 1024; ++b) {
            const bool bad = (d == 1 && b == 2) || (d == 2 && b == 5);
            if (bad)
                continue;
            for (std::uint32_t p = 0; p < 64; ++p)
                ASSERT_TRUE(rig.dev(d).PageErased(b, p)) << d << " " << b << " " << p;
        }
    // The bad block keeps its content and its factory marks.
    EXPECT_EQ(rig.dev(2).ReadPage(5, 3), Filled(0x5A));
    // The test wrote page 3 only, so the marks on pages 0 and 1 are still the factory ones.
    EXPECT_EQ(rig.dev(2).MarkByte(5, 0), 0x00);
    EXPECT_EQ(rig.dev(1).MarkByte(2, 1), 0x00);
    // Socket 2 (DUT 3) is off for block 5 only.
    const auto& calls = rig.host().SocketStateCalls();
    // Each pair is state, then socket: one switch to 4 (off) and one back to 1 (on).
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::make_pair(4, 2)), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::make_pair(1, 2)), 1);
    EXPECT_EQ(rig.host().SocketState(2), 1);
}

TEST(StdNandErase, NoSchemeErasesBadBlocksToo)
{
    Rig rig(Sockets());
    // Replaces the 1 set by Rig's constructor, and must come before Start, which initializes the
    // algorithm. The mark byte reading 0xFF afterwards shows that bad block 5 was erased as well.
    rig.host().SetValue("Bad block handling type", 0);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    ASSERT_FALSE(rig.Erase().failed());
    EXPECT_EQ(rig.dev(2).MarkByte(5, 0), 0xFF);
}

TEST(StdNandErase, InjectedFailureIsReportedAndTheHostObeyed)
{
    for (bool end : {false, true}) {
        Rig rig(Sockets());
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        sim::NandFault f{sim::NandFaultKind::EraseFail};
        f.block = 9;
        rig.dev(1).AddFault(f);
        // Block 10 follows the failing block 9 and sits on a socket without a fault, so its
        // content tells whether the erase continued past the failure.
        rig.dev(0).WritePage(10, 0, Filled(0));
        rig.host().ClearLogs();
        rig.host().SetMisComparePolicy(end ? sim::MisComparePolicy::End : sim::MisComparePolicy::Continue);
        const auto r = rig.Erase();
        ASSERT_FALSE(r.failed());
        ASSERT_EQ(rig.host().MisCompares().size(), 1u) << end;
        const auto& mc = rig.host().MisCompares()[0];
        EXPECT_EQ(mc.op, AlgorithmTypes::ERASE);
        EXPECT_EQ(mc.dut_mask, 0x2);
        // The block number starts at bit 12, so block 9 is reported as 0x9000.
        EXPECT_EQ(mc.address, 9u << 12);
        EXPECT_EQ(mc.data, 0xC0);
        EXPECT_EQ(r.result, end ? 10 : 0);
        EXPECT_EQ(rig.dev(0).PageErased(10, 0), !end);  // the erase went on only when told to
    }
}

TEST(StdNandBlankCheck, BothPathsReportTheNonBlankWord)
{
    for (bool sm : {false, true}) {
        Rig rig(Sockets(sm ? sim::ProgrammerConfig::Accelerated() : sim::ProgrammerConfig::Standard()));
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        LimitToBlocks(rig, 10);
        std::uint32_t phys[4];
        // Asked after Start, once the bad blocks are known. Logical 7 lies past DUT 2's bad block
        // 2 and so moves up by one, to physical 8.
        rig.nand->m_bb_mgr_p->BlockNumTranslate(7, phys);
        EXPECT_EQ(phys[1], 8u);  // DUT 2 skips its bad block 2
        auto page = Filled(0xFF);
        page[5] = 0xFE;
        rig.dev(1).WritePage(phys[1], 3, page);
        rig.host().ClearLogs();
        const auto r = rig.BlankCheck();
        ASSERT_FALSE(r.failed());
        ASSERT_EQ(rig.host().MisCompares().size(), 1u) << sm;
        const auto& mc = rig.host().MisCompares()[0];
        EXPECT_EQ(mc.op, AlgorithmTypes::BLANK_CHECK);
        EXPECT_EQ(mc.dut_mask, 0x2);
        // The block part is the logical 7, although the bad byte sits in physical block 8. On the
        // state machine path the low bits give page 3, hence 0x7003; the other path reports
        // 0x7008.
        EXPECT_EQ(mc.address, sm ? 0x7003u : 0x7008u);
        EXPECT_EQ(mc.data, 0xFFFF);
        EXPECT_EQ(r.result, 0);  // the host let the check go on
    }
}

TEST(StdNandBlankCheck, VerifyLevelLimitsTheStateMachinePages)
{
    Rig rig(Sockets(sim::ProgrammerConfig::Accelerated()));
    rig.host().SetValue("Verify Level", 50);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    LimitToBlocks(rig, 2);
    // Half of 64 pages is 32, so pages 0 to 31 are checked. Dirtying both 31 and 32 tests the
    // boundary from both sides: the single report must name page 31, address 0x101F.
    rig.dev(0).WritePage(1, 31, Filled(0));
    rig.dev(0).WritePage(1, 32, Filled(0));
    rig.host().ClearLogs();
    ASSERT_FALSE(rig.BlankCheck().failed());
    ASSERT_EQ(rig.host().MisCompares().size(), 1u);
    EXPECT_EQ(rig.host().MisCompares()[0].address, (1u << 12) | 31);
}

TEST(StdNandRead, ReturnsTheMasterDevicesBytesThroughTheTranslation)
{
    Rig rig(Config(sim::ProgrammerConfig::Standard(), {{{1}, {}, {}, {}}}));
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    const auto expected = PatternImage(3);
    // Logical blocks 0, 1, 2 lie in DUT 1's physical blocks 0, 2, 3.
    const std::uint32_t phys[3] = {0, 2, 3};
    // The image is indexed by logical block and the device by physical block. Logical 2, page 1
    // comes from offset (2 * 64 + 1) * 2176 = 280704 and goes to physical block 3. Only DUT 1 is
    // written, so the data read back can come from no other socket.
    for (std::uint32_t b = 0; b < 3; ++b)
        for (std::uint32_t p = 0; p < 64; ++p) {
            const auto at = expected.begin() + (b * 64 + p) * kPageBytes;
            rig.dev(0).WritePage(phys[b], p, std::vector<std::uint8_t>(at, at + kPageBytes));
        }
    // Sizes the image for the read and clears it, so matching bytes must have come from the
    // device.
    rig.host().Image().assign(expected.size(), 0);
    const auto r = rig.Read(rig.Window(0, 3));
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(rig.host().Image() == expected);
}

TEST(StdNandMarking, ZeroFillWritesOnlyTheBadSocketsMarkPages)
{
    Rig rig(Sockets());
    rig.host().SetValue("Fill00 to Initial BB", 1);
    // Starting is enough to trigger the fill; no erase or program follows. It covers pages 0 and 1
    // in full, and page 2 must stay erased.
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    EXPECT_EQ(rig.dev(2).ReadPage(5, 0), Filled(0x00));
    EXPECT_EQ(rig.dev(2).ReadPage(5, 1), Filled(0x00));
    EXPECT_TRUE(rig.dev(2).PageErased(5, 2));
    for (int d : {0, 1, 3})
        EXPECT_TRUE(rig.dev(d).PageErased(5, 0)) << d;
    // The block is still recorded as bad for DUT 3 after the fill.
    EXPECT_EQ(rig.nand->m_PrimaryBadBlockInfo_p[5], 0x4);
}

TEST(StdNandMarking, SchemeChosenBlocksAreMarkedOnTheirSocketOnly)
{
    Rig rig(Sockets());
    rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
    auto& rec = Recording();
    // Any result other than 2 makes the scheme hand out its lists, and 0 has the marks written at
    // the first program.
    rec.markResult = 0;
    rec.toMark[2] = {12, 5};  // block 5 was bad on DUT 3 already: not written
    rec.markPages = 2;
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    // Block 12 already counts as bad after Start, before its mark is written by Program.
    EXPECT_EQ(rig.nand->m_PrimaryBadBlockInfo_p[12], 0x4);
    // No image block is enabled, so what appears in block 12 comes from marking alone.
    LimitToBlocks(rig, 0);
    rig.host().Image() = PatternImage(1);
    const auto r = rig.Program(rig.Window(0, 1));
    // Must follow Program, because the scheme handed out pointers into toMark, and precede the
    // ASSERT, which can leave the test with the settings still in place for the next one.
    rec = RecordingLog{};
    ASSERT_FALSE(r.failed()) << r.error->text;
    // The scheme sets only the first byte to 0x00; the rest of the mark page is expected as 0xFF.
    auto expected = Filled(0xFF);
    expected[0] = 0x00;
    EXPECT_EQ(rig.dev(2).ReadPage(12, 0), expected);
    EXPECT_EQ(rig.dev(2).ReadPage(12, 1), expected);
    EXPECT_TRUE(rig.dev(2).PageErased(12, 2));
    EXPECT_TRUE(rig.dev(2).PageErased(5, 3));
    for (int d : {0, 1, 3})
        EXPECT_TRUE(rig.dev(d).PageErased(12, 0)) << d;
}

}  // namespace
