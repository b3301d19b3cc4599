// Program and verify on the CPU-driven, state-machine and Super-Boost paths:
// the devices' storage after a job, error-bit allowances, status failures.
#include <gtest/gtest.h>

#include <map>

#include "nand_rig.h"
#include "recording_scheme.h"

using namespace nandtest;

namespace {

// Programs a pattern image on three board types, verifies it, and compares the model devices'
// stored pages with the image and with one another. RunJob does this for one path and returns the
// raw pages and the simulated time; the other tests inject faults and check which DUT and address
// the host is told. The scheme's recording is shared between tests, so the tests that change it
// put it back after the job. Addresses are block << 12 | page, so 0x1002 is block 1 page 2.
constexpr std::uint32_t kBlocks = 8;

enum class Path { Cpu, Sm, Sb };

// The bad blocks differ per DUT, so one logical block lies in different physical blocks. With bad
// blocks skipped, logical block 5 is block 6 on DUT 1 and DUT 2, block 5 on DUT 3 and block 7 on
// DUT 4.
sim::ProgrammerConfig Board(Path p)
{
    const sim::ProgrammerConfig base = p == Path::Cpu  ? sim::ProgrammerConfig::Standard()
                                       : p == Path::Sm ? sim::ProgrammerConfig::Accelerated()
                                                       : sim::ProgrammerConfig::NandSB();
    return Config(base, {{{1}, {3}, {}, {2, 5}}});
}

struct JobRun {
    std::vector<std::vector<std::uint8_t>> pages[4];  // per DUT: blocks 0..13, every page
    // Simulated time of program and verify together; power-up is left out.
    std::uint64_t ns = 0;
};

// Programs and verifies the image's first kBlocks blocks ("Skip Bad Blocks")
// and checks that every page lies where the scheme's translation puts it.
JobRun RunJob(Path path)
{
    JobRun out;
    Rig rig(Board(path));
    // The function returns a value, and the fatal ASSERT macros of gtest work only in functions
    // returning void, so the checks here are EXPECT and the job runs on after a failure.
    EXPECT_NO_FATAL_FAILURE(rig.Start());
    const auto image = PatternImage(kBlocks);
    rig.host().SetImage(image);
    const bool sb = path == Path::Sb;
    // Guards the comparison: without it a board that fell back to another path would still pass
    // the page checks.
    EXPECT_EQ(rig.nand->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr), sb);
    const std::uint64_t t0 = rig.prog.now_ns();
    auto r = rig.Program(rig.Window(0, kBlocks, sb));
    EXPECT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    r = rig.Verify(rig.Window(0, kBlocks, sb));
    EXPECT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    out.ns = rig.prog.now_ns() - t0;
    for (const auto& m : rig.host().MisCompares())
        ADD_FAILURE() << "path " << static_cast<int>(path) << ": failure op " << m.op << " mask " << int(m.dut_mask)
                      << " address 0x" << std::hex << m.address;

    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        std::uint32_t phys[4];
        // Fills in one physical block per DUT for the logical block. The scheme's own answer is
        // used, so this checks the data against the translation and not the translation itself.
        rig.nand->m_bb_mgr_p->BlockNumTranslate(b, phys);
        for (int d = 0; d < 4; ++d) {
            // Bad pages are counted so that a misplaced block gives one message instead of 64.
            int wrong = 0;
            for (std::uint32_t p = 0; p < kPages; ++p) {
                // The image is in logical order without gaps for bad blocks, so the offset uses b
                // and not the physical block.
                const auto at = image.begin() + (b * kPages + p) * kPageBytes;
                if (rig.dev(d).ReadPage(phys[d], p) != std::vector<std::uint8_t>(at, at + kPageBytes))
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0) << "path " << static_cast<int>(path) << " DUT " << d + 1 << " logical " << b;
        }
    }
    // Physical blocks 0 to 13 reach past the last one written, block 9 on DUT 4 with its two bad
    // blocks. A path that writes into a bad block or beyond the job therefore shows up in the
    // comparison.
    for (int d = 0; d < 4; ++d)
        for (std::uint32_t b = 0; b < kBlocks + 6; ++b)
            for (std::uint32_t p = 0; p < kPages; ++p)
                out.pages[d].push_back(rig.dev(d).ReadPage(b, p));
    return out;
}

TEST(StdNandProgram, ThreePathsLeaveIdenticalDevicesAndTheFastPathsAreFaster)
{
    const JobRun cpu = RunJob(Path::Cpu);
    const JobRun sm = RunJob(Path::Sm);
    const JobRun sb = RunJob(Path::Sb);
    for (int d = 0; d < 4; ++d) {
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the page contents on a
        // mismatch.
        EXPECT_TRUE(cpu.pages[d] == sm.pages[d]) << "DUT " << d + 1;
        EXPECT_TRUE(cpu.pages[d] == sb.pages[d]) << "DUT " << d + 1;
    }
    // Only the order against the CPU path is fixed; the two fast paths aren't compared with each
    // other.
    EXPECT_LT(sm.ns, cpu.ns);
    EXPECT_LT(sb.ns, cpu.ns);
}

TEST(StdNandProgram, StatusFailureOnOneDutIsReportedAndTheOthersFinish)
{
    Rig rig(Board(Path::Cpu));
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    sim::NandFault f{sim::NandFaultKind::ProgramFail};
    f.block = 2;
    f.page = 5;
    // Index 2 is DUT 3, the one without bad blocks, so physical block 2 is also logical block 2 in
    // the reported address.
    rig.dev(2).AddFault(f);
    const auto image = PatternImage(4);
    rig.host().SetImage(image);
    const auto r = rig.Program(rig.Window(0, 4));
    ASSERT_FALSE(r.failed());
    // The job's result stays 0 although a DUT failed; the failure is visible only in the
    // mis-compares.
    EXPECT_EQ(r.result, 0);
    ASSERT_EQ(rig.host().MisCompares().size(), 1u);
    const auto& mc = rig.host().MisCompares()[0];
    EXPECT_EQ(mc.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(mc.dut_mask, 0x4);
    EXPECT_EQ(mc.address, (2u << 12) | 6);  // reported with the next page's address
    EXPECT_EQ(mc.data, 0xC0);
    // DUT 1 (bad block 1) holds logical block 3 in block 4.
    const auto at = image.begin() + (3 * kPages + 63) * kPageBytes;
    // The last page of the last block, written well after the failure in block 2, shows that DUT 1
    // was carried through to the end.
    EXPECT_TRUE(rig.dev(0).ReadPage(4, 63) == std::vector<std::uint8_t>(at, at + kPageBytes));
}

// Pages whose data differ per DUT are written by the CPU on every path;
// their status is checked there too: on the CPU path before the next page,
// on the other paths right after the page, since no run checks it.
TEST(StdNandProgram, StatusFailureOfAPerDutPageIsReportedOnEveryPath)
{
    const struct {
        Path path;
        std::uint32_t address;
    } cases[] = {{Path::Cpu, 0x1006}, {Path::Sm, 0x1005}, {Path::Sb, 0x1005}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.path));
        // The empty list replaces the board's bad blocks, so logical and physical block 1 are the
        // same on the four DUTs.
        Rig rig(Config(Board(c.path), {}));
        rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
        // Reset first, then set the two flags, and all of it before Start, so that nothing from an
        // earlier test mixes in.
        Recording() = RecordingLog{};
        Recording().perDut = true;
        Recording().fetchPages = true;
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        rig.dev(2).AddFault(sim::NandFault{sim::NandFaultKind::ProgramFail, 1, 5});
        const auto image = PatternImage(2);
        rig.host().SetImage(image);
        const auto r = rig.Program(rig.Window(0, 2, c.path == Path::Sb));
        // Cleared before the assertions, which may leave the test early.
        Recording() = RecordingLog{};
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        const auto& mc = rig.host().MisCompares();
        ASSERT_EQ(mc.size(), 1u);
        EXPECT_EQ(mc[0].op, AlgorithmTypes::PROGRAM);
        EXPECT_EQ(mc[0].dut_mask, 0x4);
        EXPECT_EQ(mc[0].address, c.address);
        // The model leaves a page whose program failed erased, while DUT 4 holds the image's data
        // in the same page.
        EXPECT_TRUE(rig.dev(2).PageErased(1, 5));
        const auto at = image.begin() + (1 * kPages + 5) * kPageBytes;
        EXPECT_TRUE(rig.dev(3).ReadPage(1, 5) == std::vector<std::uint8_t>(at, at + kPageBytes));
    }
}

// The number of set bits in the mask is the number of bit errors in the page: 0x0F gives 4, 0x1F
// gives 5.
struct Flip {
    std::uint32_t block, page;
    std::uint8_t mask;
};

struct AllowanceCase {
    const char* name;
    Path path;
    std::map<std::string, std::uint32_t> settings;
    int blockAllowance;         // the scheme's, -1 = none
    std::vector<Flip> flips;    // on DUT 2, logical = physical blocks 0..2
    // Since 0 stands for a pass, a row can't expect a failure at block 0 page 0.
    std::uint32_t failAddress;  // 0 = the verify passes
    const char* line;           // event-log text expected with a failure
};

TEST(StdNandVerify, BitFlipsWithinAllowancesPassOneMoreFails)
{
    // An allowance is inclusive: with 4 per page, 4 errors pass and 5 fail. The chip and block
    // budgets run down over pages: 6 per chip less 4 in block 0 leaves 2, so the next 4 fail
    // although the page limit allows them; 5 per block less 3 leaves 2, so the next 3 fail. In the
    // texts, Dut#1 and Skt3 both mean DUT 2.
    const AllowanceCase cases[] = {
        {"cpu page pass", Path::Cpu, {{"Error bits allowed in one page", 4}}, -1, {{1, 2, 0x0F}}, 0, nullptr},
        {"cpu page fail",
         Path::Cpu,
         {{"Error bits allowed in one page", 4}},
         -1,
         {{1, 2, 0x1F}},
         0x1002,
         "Dut#1 found ErrorBits#5 till byte#"},
        {"cpu exact", Path::Cpu, {}, -1, {{1, 2, 0x01}}, 0x1002, nullptr},
        {"sm page pass", Path::Sm, {{"Error bits allowed in one page", 4}}, -1, {{1, 2, 0x0F}}, 0, nullptr},
        {"sm page fail",
         Path::Sm,
         {{"Error bits allowed in one page", 4}},
         -1,
         {{1, 2, 0x1F}},
         0x1002,
         "Verify blk 1 page 2 - fail Skt3 (5 bit-errors) - PageErrorBitsAllowed 4\n"},
        {"sm chip",
         Path::Sm,
         {{"Error bits allowed in one page", 4}, {"Error bits allowed per chip", 6}},
         -1,
         {{0, 7, 0x0F}, {1, 2, 0x0F}},
         0x1002,
         "Verify blk 1 page 2 - fail Skt3 (4 bit-errors) - m_pErrorBitsAllowLeftPerChip left #2\n"},
        {"sm block",
         Path::Sm,
         {{"Error bits allowed in one page", 4}},
         5,
         {{1, 2, 0x07}, {1, 3, 0x07}},
         0x1003,
         "Verify blk 1 page 3 - fail Skt3 (3 bit-errors, only 2 bit-errors left allowed in this block)\n"},
        {"sb page fail",
         Path::Sb,
         {{"Error bits allowed in one page", 4}},
         -1,
         {{1, 2, 0x1F}},
         0x1002,
         "Verify blk 1 page 2 - fail Skt3 (5 bit-errors) - PageErrorBitsAllowed 4\n"},
    };
    for (const auto& c : cases) {
        Rig rig(Config(Board(c.path), {}));
        if (c.blockAllowance >= 0) {
            rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
            Recording().blockAllowance = c.blockAllowance;
        }
        for (const auto& s : c.settings)
            rig.host().SetValue(s.first, s.second);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        rig.host().SetImage(PatternImage(3));
        const bool sb = c.path == Path::Sb;
        auto r = rig.Program(rig.Window(0, 3, sb));
        ASSERT_FALSE(r.failed()) << c.name << ": " << r.error->text;
        for (const Flip& f : c.flips) {
            // The flips are added after programming and act on reads, so the stored data stay
            // right and only Verify meets the errors.
            sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
            flip.block = f.block;
            flip.page = f.page;
            flip.offset = 100;
            flip.mask = f.mask;
            rig.dev(1).AddFault(flip);
        }
        rig.host().ClearLogs();
        r = rig.Verify(rig.Window(0, 3, sb));
        // Back to no allowance before the checks, since the recording outlives this row.
        Recording().blockAllowance = -1;
        ASSERT_FALSE(r.failed()) << c.name << ": " << r.error->text;
        const auto& mc = rig.host().MisCompares();
        if (!c.failAddress) {
            EXPECT_TRUE(mc.empty()) << c.name;
            EXPECT_EQ(r.result, 0) << c.name;
            continue;
        }
        // Exactly one report: in the chip and block rows, the earlier page that only used up the
        // budget must not be reported.
        ASSERT_EQ(mc.size(), 1u) << c.name;
        EXPECT_EQ(mc[0].op, AlgorithmTypes::VERIFY) << c.name;
        EXPECT_EQ(mc[0].dut_mask, 0x2) << c.name;
        EXPECT_EQ(mc[0].address, c.failAddress) << c.name;
        if (c.line) {
            EXPECT_TRUE(rig.EventLogHas(c.line)) << c.name;
        }
    }
}

}  // namespace
