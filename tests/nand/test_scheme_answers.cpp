// What the algorithm does with the scheme's answers on every path: blocks
// the translation puts outside the device, and pages handed out without
// data for some or all DUTs.
#include <gtest/gtest.h>

#include <string>

#include "nand_rig.h"
#include "recording_scheme.h"

using namespace nandtest;

namespace {

enum class Path { Cpu, Sm, Sb };
const char* Name(Path p)
{
    return p == Path::Cpu ? "cpu" : p == Path::Sm ? "sm" : "sb";
}

sim::ProgrammerConfig Board(Path p, std::array<std::vector<std::uint32_t>, 4> bad = {})
{
    const sim::ProgrammerConfig base = p == Path::Cpu  ? sim::ProgrammerConfig::Standard()
                                       : p == Path::Sm ? sim::ProgrammerConfig::Accelerated()
                                                       : sim::ProgrammerConfig::NandSB();
    return Config(base, bad);
}

// Pages of `block` on DUT `dut` that differ from logical block `logical`.
int WrongPages(Rig& rig, int dut, std::uint32_t block, const std::vector<std::uint8_t>& image, std::uint32_t logical)
{
    int wrong = 0;
    for (std::uint32_t p = 0; p < kPages; ++p)
        if (rig.dev(dut).ReadPage(block, p) != testsupport::ImagePage(image, kImageLayout, logical, p))
            ++wrong;
    return wrong;
}

int ProgrammedPages(Rig& rig, int dut, std::uint32_t block)
{
    int n = 0;
    for (std::uint32_t p = 0; p < kPages; ++p)
        if (!rig.dev(dut).PageErased(block, p))
            ++n;
    return n;
}

void NoFailures(Rig& rig, const std::string& what)
{
    for (const auto& m : rig.host().MisCompares())
        ADD_FAILURE() << what << ": failure op " << m.op << " mask " << int(m.dut_mask) << " address 0x" << std::hex
                      << m.address;
}

// Logical block 2 is left by the scheme outside the device on DUT 1
// (0xFFFFFFFF, not mapped) and DUT 2 (5,000): those DUTs take it at
// physical block 2, while DUT 3, with block 1 bad, keeps the skip
// translation (block 3). A wrapped row address would have put it in block
// 1023 (0xFFFFFFFF x 64 pages) or block 904 (5,000 x 64).
TEST(StdNandTranslation, BlocksOutsideTheDeviceGoToTheLogicalBlocksOwnNumber)
{
    constexpr std::uint32_t kBlocks = 4;
    for (Path path : {Path::Cpu, Path::Sm, Path::Sb}) {
        SCOPED_TRACE(Name(path));
        Rig rig(Board(path, {{{}, {}, {1}, {}}}));
        rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
        auto& rec = Recording();
        rec = RecordingLog{};
        rec.outsideBlock = 2;
        rec.outsidePhys[0] = 0xFFFFFFFF;
        rec.outsidePhys[1] = 5000;
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        const auto image = PatternImage(kBlocks);
        rig.host().SetImage(image);
        const bool sb = path == Path::Sb;
        auto r = rig.Program(rig.Window(0, kBlocks, sb));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        r = rig.Verify(rig.Window(0, kBlocks, sb));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        NoFailures(rig, Name(path));

        EXPECT_EQ(WrongPages(rig, 0, 2, image, 2), 0);
        EXPECT_EQ(WrongPages(rig, 1, 2, image, 2), 0);
        EXPECT_EQ(WrongPages(rig, 2, 3, image, 2), 0);
        EXPECT_EQ(WrongPages(rig, 3, 2, image, 2), 0);
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(ProgrammedPages(rig, d, 1023), 0) << "DUT " << d + 1;
            EXPECT_EQ(ProgrammedPages(rig, d, 904), 0) << "DUT " << d + 1;
        }

        // The read takes DUT 1's block 2 back as logical block 2.
        rig.host().Image().assign(image.size(), 0);
        r = rig.Read(rig.Window(0, kBlocks));
        rec = RecordingLog{};
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(rig.host().Image() == image);
    }
}

// The erase through the scheme and the blank check address the same
// physical block; a block written beforehand at the wrapped address keeps
// its bytes, and a pre-programmed block the scheme leaves unmapped is
// written at its logical number.
TEST(StdNandTranslation, SchemeEraseBlankCheckAndPreProgramUseTheSameRule)
{
    Rig rig(Board(Path::Cpu));
    rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
    auto& rec = Recording();
    rec = RecordingLog{};
    rec.schemeErase = true;
    rec.outsideBlock = 2;
    rec.outsidePhys[0] = 0xFFFFFFFF;
    rec.preProgBlock = 1;
    rec.preProgPhys = 0xFFFFFFFF;
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    for (std::uint32_t b = 4; b < 1024; ++b) {
        rig.host().BlockEnableSet(0, b, 0);
        rig.host().BlockEnableSet(1, b, 0);
    }
    const std::vector<std::uint8_t> used(kPageBytes, 0x5A);
    for (std::uint32_t b : {2u, 1023u})
        rig.dev(0).WritePage(b, 7, used);

    auto r = rig.Erase();
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(rig.dev(0).PageErased(2, 7));
    EXPECT_EQ(rig.dev(0).ReadPage(1023, 7), used);
    r = rig.BlankCheck();
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    NoFailures(rig, "blank check");

    const auto image = PatternImage(4);
    rig.host().SetImage(image);
    r = rig.Program(rig.Window(0, 1));
    rec = RecordingLog{};
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    NoFailures(rig, "program");
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(WrongPages(rig, d, 1, image, 1), 0) << "DUT " << d + 1;
    EXPECT_EQ(rig.dev(0).ReadPage(1023, 7), used);
    EXPECT_EQ(ProgrammedPages(rig, 1, 1023), 0);
}

// Per-DUT pages in blocks 0, 1 and 3, DUT 3 without data in block 1, and
// block 2 handed out with no data at all: DUT 3's block 1 and every DUT's
// block 2 stay erased, the rest holds the image, and the verify (which gets
// the same pages) passes. The image's mark check runs on the CPU and
// state-machine paths.
TEST(StdNandPageData, NullEntriesLeaveTheirDutsOutOnEveryPath)
{
    constexpr std::uint32_t kBlocks = 4;
    for (Path path : {Path::Cpu, Path::Sm, Path::Sb}) {
        SCOPED_TRACE(Name(path));
        Rig rig(Board(path));
        rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
        rig.host().SetValue("Check BB Marker In DataFile", 1);
        auto& rec = Recording();
        rec = RecordingLog{};
        rec.perDut = true;
        rec.fetchPages = true;
        rec.nullDut = 2;
        rec.nullBlock = 1;
        rec.noDataBlock = 2;
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        const auto image = PatternImage(kBlocks);
        rig.host().SetImage(image);
        const bool sb = path == Path::Sb;
        auto r = rig.Program(rig.Window(0, kBlocks, sb));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        r = rig.Verify(rig.Window(0, kBlocks, sb));
        rec = RecordingLog{};
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        NoFailures(rig, Name(path));

        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d + 1));
            EXPECT_EQ(WrongPages(rig, d, 0, image, 0), 0);
            EXPECT_EQ(WrongPages(rig, d, 3, image, 3), 0);
            EXPECT_EQ(ProgrammedPages(rig, d, 2), 0);
            if (d == 2)
                EXPECT_EQ(ProgrammedPages(rig, d, 1), 0);
            else
                EXPECT_EQ(WrongPages(rig, d, 1, image, 1), 0);
        }
        for (int s = 1; s <= 4; ++s)
            EXPECT_EQ(rig.host().SocketState(s), 1) << "socket " << s;
    }
}

// A scheme that takes part in the blank check: DUT 3 has no data in block 1
// and no DUT in block 2, so their written pages are not looked at; DUT 1's
// written page in block 3 is reported.
TEST(StdNandPageData, BlankCheckLeavesOutTheDutsWithoutData)
{
    for (Path path : {Path::Cpu, Path::Sm}) {
        SCOPED_TRACE(Name(path));
        Rig rig(Board(path));
        rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
        auto& rec = Recording();
        rec = RecordingLog{};
        rec.disturbBlankCheck = true;
        rec.perDut = true;
        rec.nullDut = 2;
        rec.nullBlock = 1;
        rec.noDataBlock = 2;
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        for (std::uint32_t b = 4; b < 1024; ++b)
            rig.host().BlockEnableSet(1, b, 0);
        rig.host().SetImage(PatternImage(4));
        const std::vector<std::uint8_t> used(kPageBytes, 0x00);
        rig.dev(2).WritePage(1, 5, used);
        for (int d = 0; d < 4; ++d)
            rig.dev(d).WritePage(2, 6, used);
        rig.dev(0).WritePage(3, 7, used);
        rig.host().ClearLogs();
        const auto r = rig.BlankCheck();
        rec = RecordingLog{};
        ASSERT_FALSE(r.failed()) << r.error->text;
        // The CPU path reports each differing word (the host goes on), the
        // state machine the page.
        const auto& mc = rig.host().MisCompares();
        ASSERT_FALSE(mc.empty());
        EXPECT_EQ(mc[0].address, (3u << 12) | 7);
        for (const auto& m : mc) {
            EXPECT_EQ(m.op, AlgorithmTypes::BLANK_CHECK);
            EXPECT_EQ(m.dut_mask, 0x1);
            EXPECT_LT(m.address - ((3u << 12) | 7), path == Path::Cpu ? kPageBytes : 1u);
        }
        // The sockets left out come back on; the failed one (4) is out.
        for (int s = 2; s <= 3; ++s)
            EXPECT_EQ(rig.host().SocketState(s), 1) << "socket " << s;
        EXPECT_TRUE(rig.host().SocketFailed(4));
    }
}

// An all-DUT page given in the first entry alone is the buffer written to
// every DUT: a bad-block mark in its spare area is refused.
TEST(StdNandPageData, MarkCheckExaminesTheAllDutBufferWritten)
{
    Rig rig(Board(Path::Cpu));
    rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
    rig.host().SetValue("Check BB Marker In DataFile", 1);
    auto& rec = Recording();
    rec = RecordingLog{};
    rec.firstEntryOnly = true;
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    auto image = PatternImage(1);
    image[2048] = 0x00;  // block 0, page 0: the first spare byte
    rig.host().SetImage(image);
    const auto r = rig.Program(rig.Window(0, 1));
    rec = RecordingLog{};
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_TRUE(rig.EventLogHas("Datafile has invalid bad block mark: blk=0, page=0\n"));
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(ProgrammedPages(rig, d, 0), 0) << "DUT " << d + 1;
}

// All DUTs: the last entry is examined as well, whatever the first holds.
TEST(StdNandPageData, MarkCheckExaminesTheLastEntryOfAnAllDutPage)
{
    Rig rig(Board(Path::Sm));
    rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
    rig.host().SetValue("Check BB Marker In DataFile", 1);
    auto& rec = Recording();
    rec = RecordingLog{};
    rec.markInLastEntry = true;
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    rig.host().SetImage(PatternImage(1));
    const auto r = rig.Program(rig.Window(0, 1));
    rec = RecordingLog{};
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_TRUE(rig.EventLogHas("Datafile has invalid bad block mark: blk=0, page=0\n"));
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(ProgrammedPages(rig, d, 0), 0) << "DUT " << d + 1;
}

// An error raised inside the pre-programmed blocks' pass leaves no host
// memory behind.
TEST(StdNandPageData, PreProgramPassEndedByAnErrorReturnsItsBuffer)
{
    Rig rig(Board(Path::Cpu));
    rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
    rig.host().SetValue("Check BB Marker In DataFile", 1);
    auto& rec = Recording();
    rec = RecordingLog{};
    rec.preProgBlock = 0;
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    auto image = PatternImage(2);
    image[2048] = 0x00;
    rig.host().SetImage(image);
    const std::uint64_t live = rig.host().LiveBytes();
    const auto r = rig.Program(rig.Window(0, 2));
    rec = RecordingLog{};
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(rig.host().LiveBytes(), live);
}

}  // namespace
