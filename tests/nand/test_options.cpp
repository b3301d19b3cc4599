// Device options and job settings that change the bus sequences or the
// verify: the repeated status command, resets before reads and programs,
// the per-sector error-bit allowance of the error-record FPGAs, and the
// verify left to the program pass.
#include <gtest/gtest.h>

#include <string>

#include "bus_tap.h"
#include "nand_rig.h"
#include "tests/support/test_device.h"

using namespace nandtest;

namespace {

// The definition's records are module-wide: a test that changes a flag
// gives it back.
struct ParmsOf : StdNand {
    static DEVPARMS* Get(StdNand* n) { return n->*(&ParmsOf::m_pDevParms); }
};
struct FlagsGuard {
    explicit FlagsGuard(CXAlgorithm* alg) : parms(ParmsOf::Get(static_cast<StdNand*>(alg))), saved(*parms) {}
    ~FlagsGuard() { *parms = saved; }
    DEVPARMS* parms;
    DEVPARMS saved;
};

void LimitToBlocks(Rig& rig, std::uint32_t n)
{
    for (std::uint32_t b = n; b < 1024; ++b) {
        rig.host().BlockEnableSet(0, b, 0);
        rig.host().BlockEnableSet(1, b, 0);
    }
}

struct PollCount {
    int busy = 0;            // status polls that found a DUT not ready
    int busyThenStatus = 0;  // ... followed at once by READ STATUS again
};

// On a pass that reads the gang port only for status, every poll answering
// nonzero is a DUT still busy.
PollCount StatusPolls(const std::vector<Cycle>& cycles)
{
    PollCount n;
    for (std::size_t i = 0; i + 1 < cycles.size(); ++i) {
        if (cycles[i].kind != Cycle::GangRead || cycles[i].bytes[0] == 0)
            continue;
        ++n.busy;
        if (cycles[i + 1].kind == Cycle::Cmd && cycles[i + 1].bytes[0] == 0x70)
            ++n.busyThenStatus;
    }
    return n;
}

TEST(StdNandOptions, ReissuedStatusCommandPrecedesEveryFurtherPoll)
{
    for (bool reissue : {false, true}) {
        for (bool read : {false, true}) {
            SCOPED_TRACE(std::string(reissue ? "reissue " : "once ") + (read ? "read" : "program"));
            Rig rig(Config(sim::ProgrammerConfig::Standard()));
            FlagsGuard guard(rig.alg);
            if (reissue)
                guard.parms->option_flags |= OF_REISSUE_STATUS_CMD;
            ASSERT_NO_FATAL_FAILURE(rig.Start());
            const auto image = PatternImage(1);
            rig.host().SetImage(image);
            sim::OpResult r;
            if (read) {
                for (std::uint32_t p = 0; p < kPages; ++p)
                    for (int d = 0; d < 4; ++d)
                        rig.dev(d).WritePage(0, p,
                                             std::vector<std::uint8_t>(image.begin() + p * kPageBytes,
                                                                       image.begin() + (p + 1) * kPageBytes));
                rig.host().Image().assign(image.size(), 0);
            }
            BusTap tap(rig.prog.board());
            r = read ? rig.Read(rig.Window(0, 1)) : rig.Program(rig.Window(0, 1));
            ASSERT_FALSE(r.failed()) << r.error->text;
            EXPECT_EQ(r.result, 0);
            EXPECT_TRUE(rig.host().MisCompares().empty());
            if (read)
                EXPECT_TRUE(rig.host().Image() == image);
            else
                EXPECT_EQ(rig.dev(1).ReadPage(0, 63), std::vector<std::uint8_t>(image.end() - kPageBytes, image.end()));
            const PollCount n = StatusPolls(tap.cycles);
            ASSERT_GT(n.busy, 0);
            EXPECT_EQ(n.busyThenStatus, reissue ? n.busy : 0);
        }
    }
}

// For each address-carrying command: how many of them follow a RESET
// (ignoring the status reads of the ready waits between).
std::pair<int, int> ResetBefore(const std::vector<Cycle>& cycles, std::uint8_t cmd)
{
    int after = 0, all = 0;
    std::uint8_t last = 0;
    for (std::size_t i = 0; i + 1 < cycles.size(); ++i) {
        if (cycles[i].kind != Cycle::Cmd)
            continue;
        const std::uint8_t c = cycles[i].bytes[0];
        if (c == cmd && cycles[i + 1].kind == Cycle::Addr) {
            ++all;
            if (last == 0xFF)
                ++after;
        }
        if (c != 0x70)
            last = c;
    }
    return {after, all};
}

// A test definition of this device whose reset flags a test sets before
// the object is built (the object takes them when it is constructed).
DEVPARMS resetParms = testsupport::TestDevParms(142606336, 1024);
DEVPINS resetPins[63] = {};
DEVSECTORS resetSectors[1] = {{0, 0x21FFF}};
StdNandParamsPins resetParams = testsupport::TestNandParams(1024, 64, 20, 2048, 128);

CXAlgorithm* CreateWithResets()
{
    StdNand* n = StdNand::CreateObj(&resetParms, resetPins, resetSectors, &resetParams, 0, 0, 0, 0, 0, false);
    n->DevSectorEntriesSet(1);
    return n;
}

TEST(StdNandOptions, ResetFlagsResetBeforeTheirCommandOnly)
{
    struct Case {
        const char* name;
        std::uint32_t resetFlags;
        bool beforeRead, beforeProgram;
    };
    const Case cases[] = {
        {"none", 0, false, false},
        {"read", RF_RESET_BEFORE_READ, true, false},
        {"program", RF_RESET_BEFORE_PROGRAM, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetParms.reset_flags = c.resetFlags;
        Rig rig(Config(sim::ProgrammerConfig::Standard()), CreateWithResets);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        LimitToBlocks(rig, 1);
        const auto image = PatternImage(1);
        rig.host().SetImage(image);

        BusTap tap(rig.prog.board());
        auto r = rig.Erase();
        ASSERT_FALSE(r.failed()) << r.error->text;
        r = rig.Program(rig.Window(0, 1));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        rig.host().Image().assign(image.size(), 0);
        r = rig.Read(rig.Window(0, 1));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(rig.host().Image() == image);
        EXPECT_TRUE(rig.host().MisCompares().empty());

        const auto reads = ResetBefore(tap.cycles, 0x00);
        const auto programs = ResetBefore(tap.cycles, 0x80);
        const auto erases = ResetBefore(tap.cycles, 0x60);
        ASSERT_GE(reads.second, 64);
        ASSERT_EQ(programs.second, 64);
        EXPECT_EQ(c.beforeRead, reads.first == reads.second) << reads.first << " of " << reads.second;
        EXPECT_EQ(programs.first, c.beforeProgram ? 64 : 0);
        EXPECT_EQ(erases.first, 0);
    }
}

// Bit flips on DUT 2 in block 1, page 2, at byte 100 of the given 512-byte
// sectors; the page allows 8 bit errors and every sector 2.
TEST(StdNandOptions, ErrorRecordFpgasHoldEverySectorToItsAllowance)
{
    struct Flip {
        std::uint32_t sector;
        std::uint8_t mask;
    };
    struct Case {
        const char* name;
        std::uint16_t fpga;
        bool superBoost;
        std::vector<Flip> flips;
        int failSector;  // -1: the verify passes
    };
    const Case cases[] = {
        {"F116 two sectors within", 0xF116, false, {{0, 0x03}, {1, 0x01}}, -1},
        {"F116 one sector over", 0xF116, false, {{0, 0x07}}, 0},
        {"F117 state machine", 0xF117, false, {{0, 0x03}, {3, 0x07}}, 3},
        {"F117 Super-Boost within", 0xF117, true, {{1, 0x03}, {2, 0x03}}, -1},
        {"F117 Super-Boost over", 0xF117, true, {{2, 0x07}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto board =
            c.fpga == 0xF116 ? sim::ProgrammerConfig::Accelerated(c.fpga, 6) : sim::ProgrammerConfig::NandSB(c.fpga, 2);
        Rig rig(Config(board));
        rig.host().SetValue("Error bits allowed in one page", 8);
        rig.host().SetValue("Error bits allowed per sector", 2);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        rig.host().SetImage(PatternImage(3));
        auto r = rig.Program(rig.Window(0, 3, c.superBoost));
        ASSERT_FALSE(r.failed()) << r.error->text;
        for (const Flip& f : c.flips) {
            sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
            flip.block = 1;
            flip.page = 2;
            flip.offset = 512 * f.sector + 100;
            flip.mask = f.mask;
            rig.dev(1).AddFault(flip);
        }
        rig.host().ClearLogs();
        r = rig.Verify(rig.Window(0, 3, c.superBoost));
        ASSERT_FALSE(r.failed()) << r.error->text;
        const auto& mc = rig.host().MisCompares();
        if (c.failSector < 0) {
            EXPECT_TRUE(mc.empty());
            EXPECT_EQ(r.result, 0);
            continue;
        }
        ASSERT_EQ(mc.size(), 1u);
        EXPECT_EQ(mc[0].dut_mask, 0x2);
        EXPECT_EQ(mc[0].address, (1u << 12) | 2);
        EXPECT_TRUE(rig.EventLogHas("Verify blk 1 page 2 sector " + std::to_string(c.failSector) +
                                    " - fail Skt3 (3 bit-errors)- ErrBitsAllowedPerSector 2\n"));
    }
}

// With "Verify After Programming" the state machine compares each page as
// it programs it; the host's separate verify of a program-and-verify job
// (operation 10) then reads nothing. A flip that appears after the program
// pass shows only in a verify that runs.
TEST(StdNandOptions, VerifyAfterProgrammingLeavesOutOnlyTheJobsOwnVerify)
{
    struct Case {
        const char* name;
        std::uint32_t setting;
        std::uint32_t op;
        bool runs;
    };
    const Case cases[] = {
        {"setting, program-and-verify job", 1, 10, false},
        {"setting, verify on its own", 1, 11, true},
        {"no setting", 0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Config(sim::ProgrammerConfig::Accelerated()));
        rig.host().SetValue("Verify After Programming", c.setting);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        rig.host().SetImage(PatternImage(2));
        rig.host().SetOpInfo(c.op);
        auto r = rig.Program(rig.Window(0, 2));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(rig.host().MisCompares().empty());
        sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
        flip.block = 1;
        flip.page = 9;
        flip.offset = 300;
        flip.mask = 0x10;
        rig.dev(3).AddFault(flip);
        const std::uint64_t runs = rig.prog.board().counters().sm_compare_runs;
        const std::uint64_t reads = rig.prog.board().cpu_cycles().data_read + rig.prog.board().sm_cycles().data_read;
        r = rig.Verify(rig.Window(0, 2));
        ASSERT_FALSE(r.failed()) << r.error->text;
        const auto& mc = rig.host().MisCompares();
        const std::uint64_t readsAfter =
            rig.prog.board().cpu_cycles().data_read + rig.prog.board().sm_cycles().data_read;
        if (!c.runs) {
            EXPECT_EQ(r.result, 0);
            EXPECT_TRUE(mc.empty());
            EXPECT_EQ(rig.prog.board().counters().sm_compare_runs, runs);
            EXPECT_EQ(readsAfter, reads);
            continue;
        }
        EXPECT_EQ(rig.prog.board().counters().sm_compare_runs, runs + 2 * kPages);
        ASSERT_EQ(mc.size(), 1u);
        EXPECT_EQ(mc[0].op, AlgorithmTypes::VERIFY);
        EXPECT_EQ(mc[0].dut_mask, 0x8);
        EXPECT_EQ(mc[0].address, (1u << 12) | 9);
    }
}

}  // namespace
