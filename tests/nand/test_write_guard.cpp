// The write guard of the program, pre-program and erase passes on the three
// controller kinds: a test scheme ("Skip Bad Blocks" with one translation
// or page supply bent) sends one socket onto a listed bad block, onto a
// block another logical block has written, or never programs a block it
// names for pre-programming.  That socket fails with the guard's report,
// the block concerned holds what it held before, and the other three
// sockets hold exactly what a run without the fault leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "bbm/schemes/direct/BBMgr_Skip.h"
#include "bbm/registry.h"
#include "nand_rig.h"

using namespace nandtest;

namespace {

constexpr std::uint32_t kStubId = 901;
constexpr std::uint32_t kImageBlocks = 8;
constexpr std::uint32_t kSchemeBlocks = 16;
// Every block the scheme reaches: its 16 logical blocks, skipped past one
// bad block.
constexpr std::uint32_t kLookedAt = kSchemeBlocks + 1;
constexpr int kFaulted = 1;  // DUT index; socket 3
constexpr std::uint32_t kListed = 5;

struct Stub {
    // Logical block divertBlock goes to divertTo on DUT kFaulted.
    std::int64_t divertBlock = -1;
    std::uint32_t divertTo = 0;
    // The logical block named for pre-programming; its pages 0 and 1 are the
    // scheme's own, per DUT (none for DUT starveDut).
    std::int64_t named = -1;
    int starveDut = -1;
    bool disableNamed = false;  // switch programming of the named block off
    bool schemeErase = false;
};

Stub& StubConfig()
{
    static Stub s;
    return s;
}

std::uint8_t g_table[4][kPageBytes];

}  // namespace

class BBMgr_GuardStub : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    std::uint32_t NumBlocksProgGet() override { return kSchemeBlocks; }
    std::uint32_t NumBlocksReadGet() override { return kSchemeBlocks; }
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override
    {
        BBMgr_Skip::BlockNumTranslate(logical, phys);
        if (logical == StubConfig().divertBlock)
            phys[kFaulted] = StubConfig().divertTo;
    }
    int BadBlocksReadNotify() override
    {
        const int r = BBMgr_Skip::BadBlocksReadNotify();
        if (StubConfig().disableNamed)
            m_api_p->BlockEnableSet(1, static_cast<std::uint32_t>(StubConfig().named), 0);
        return r;
    }
    int GetNumBlocksPreProg() override { return StubConfig().named >= 0 ? 1 : 0; }
    std::uint32_t GetPreProgBlock(std::uint32_t, std::uint32_t phys[4]) override
    {
        const auto b = static_cast<std::uint32_t>(StubConfig().named);
        BlockNumTranslate(b, phys);
        return b;
    }
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override
    {
        if (block != StubConfig().named)
            return BBMgr_Skip::PageDataGet(block, page, mode, data, window);
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < 4; ++d)
            data[d] = page < 2 && d != StubConfig().starveDut ? g_table[d] : nullptr;
    }
    bool NeedBBMStyleErase() override { return StubConfig().schemeErase; }
};

BBM_REGISTER(901, "Write guard test scheme", BBMgr_GuardStub)

namespace {

enum class Kind { Standard, Accelerated, NandSB };
enum class Pass { Program, Erase };

const char* KindName(Kind k)
{
    return k == Kind::Standard ? "standard" : k == Kind::Accelerated ? "accelerated" : "nand-sb";
}

struct Outcome {
    std::vector<std::uint8_t> blocks[4];  // per DUT: blocks 0 .. kLookedAt - 1
    std::vector<std::string> guardLines;
    std::vector<sim::MisCompareCall> reports;
    int result = -1;
};

// One job: power-up, then (unless powerUpOnly) the pass.  Socket 3 has the
// listed block, socket 1 a bad block of its own.  Before an erase every
// block holds data, so that an erase shows.
Outcome RunJob(Kind kind, Pass pass, const Stub& stub, bool powerUpOnly,
               sim::MisComparePolicy policy = sim::MisComparePolicy::Continue)
{
    StubConfig() = stub;
    for (int d = 0; d < 4; ++d) {
        for (std::uint32_t i = 0; i < kPageBytes; ++i)
            g_table[d][i] = static_cast<std::uint8_t>(0x5A ^ (d * 37 + i));
        g_table[d][2048] = 0xFF;  // no bad-block mark in the table pages
    }
    const sim::ProgrammerConfig base = kind == Kind::Standard      ? sim::ProgrammerConfig::Standard()
                                       : kind == Kind::Accelerated ? sim::ProgrammerConfig::Accelerated()
                                                                   : sim::ProgrammerConfig::NandSB();
    Rig rig(nandtest::Config(base, {{{}, {kListed}, {}, {9}}}));
    rig.host().SetValue("Bad block handling type", kStubId);
    rig.host().SetMisComparePolicy(policy);
    if (pass == Pass::Erase) {
        for (int d = 0; d < 4; ++d)
            for (std::uint32_t b = 0; b < kLookedAt; ++b)
                for (std::uint32_t p = 0; p < kPages; ++p) {
                    std::vector<std::uint8_t> page = rig.dev(d).ReadPage(b, p);
                    for (std::uint32_t i = 0; i < 2048; ++i)
                        page[i] = static_cast<std::uint8_t>(b + p + i);
                    rig.dev(d).WritePage(b, p, page);  // the spare area, marks included, stays
                }
    }
    Outcome out;
    EXPECT_NO_FATAL_FAILURE(rig.Start());
    if (!powerUpOnly) {
        sim::OpResult r;
        if (pass == Pass::Erase) {
            r = rig.Erase();
        } else {
            rig.host().SetImage(PatternImage(kImageBlocks));
            r = rig.Program(rig.Window(0, kImageBlocks, true));
        }
        EXPECT_FALSE(r.failed()) << r.error->text;
        out.result = r.result;
    }
    for (int d = 0; d < 4; ++d)
        for (std::uint32_t b = 0; b < kLookedAt; ++b)
            for (std::uint32_t p = 0; p < kPages; ++p) {
                const std::vector<std::uint8_t> page = rig.dev(d).ReadPage(b, p);
                out.blocks[d].insert(out.blocks[d].end(), page.begin(), page.end());
            }
    for (const std::string& line : rig.host().EventLog())
        if (line.rfind("Write guard:", 0) == 0)
            out.guardLines.push_back(line);
    out.reports = rig.host().MisCompares();
    return out;
}

std::vector<std::uint8_t> Block(const Outcome& run, int dut, std::uint32_t block)
{
    const auto at = run.blocks[dut].begin() + static_cast<std::ptrdiff_t>(block * kBlockBytes);
    return {at, at + kBlockBytes};
}

struct Case {
    const char* name;
    Pass pass;
    Stub fault;  // the fault-free run drops divertBlock and starveDut
    AlgorithmTypes::DEV_OP_E op;
    std::uint32_t address;   // of the guard's report
    const char* line;        // its event-log line after the scheme's name
    std::uint32_t block;     // block of the faulted socket that must hold ...
    bool fromFaultFree;      // ... what the fault-free run (else power-up only) leaves in
    std::uint32_t refBlock;  // this block
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

Stub Fault(std::int64_t divertBlock, std::uint32_t divertTo, std::int64_t named = -1, int starveDut = -1,
           bool schemeErase = false)
{
    Stub s;
    s.divertBlock = divertBlock;
    s.divertTo = divertTo;
    s.named = named;
    s.starveDut = starveDut;
    s.schemeErase = schemeErase;
    return s;
}

// Socket 3 skips its bad block 5, so its logical block 12 lies in block 13.
const Case kCases[] = {
    {"ProgramOntoListed", Pass::Program, Fault(3, kListed), AlgorithmTypes::PROGRAM, 3 << 12,
     "Skt3: logical block 3 goes to bad block 5; not programmed, socket failed", kListed, false, kListed},
    {"UnmappedAtOwnNumberListed", Pass::Program, Fault(5, 0xFFFFFFFF), AlgorithmTypes::PROGRAM, 5 << 12,
     "Skt3: logical block 5 goes to bad block 5; not programmed, socket failed", kListed, false, kListed},
    {"ProgramOntoUsed", Pass::Program, Fault(3, 2), AlgorithmTypes::PROGRAM, 3 << 12,
     "Skt3: logical blocks 2 and 3 both go to block 2; not programmed, socket failed", 2, true, 2},
    {"PreProgramOntoListed", Pass::Program, Fault(12, kListed, 12), AlgorithmTypes::PROGRAM, 12 << 12,
     "Skt3: logical block 12 goes to bad block 5; not programmed, socket failed", kListed, false, kListed},
    {"PreProgramThenImageOntoIt", Pass::Program, Fault(12, 2, 12), AlgorithmTypes::PROGRAM, 2 << 12,
     "Skt3: logical blocks 12 and 2 both go to block 2; not programmed, socket failed", 2, true, 13},
    {"PreProgramNeverProgrammed", Pass::Program, Fault(-1, 0, 12, kFaulted), AlgorithmTypes::PROGRAM, 12 << 12,
     "Skt3: block 13 named for pre-programming (logical block 12) not programmed; socket failed", 13, false, 13},
    {"EraseOntoListed", Pass::Erase, Fault(3, kListed, -1, -1, true), AlgorithmTypes::ERASE, 3 << 12,
     "Skt3: logical block 3 goes to bad block 5; not erased, socket failed", kListed, false, kListed},
};

class WriteGuardTable : public ::testing::TestWithParam<std::tuple<Case, Kind>> {};

TEST_P(WriteGuardTable, FaultedSocketFailsAndTheOthersAreUntouched)
{
    const auto& [c, kind] = GetParam();
    Stub clean = c.fault;
    clean.divertBlock = -1;
    clean.starveDut = -1;
    const Outcome faultFree = RunJob(kind, c.pass, clean, false);
    const Outcome powerUp = RunJob(kind, c.pass, clean, true);
    const Outcome run = RunJob(kind, c.pass, c.fault, false);

    EXPECT_TRUE(faultFree.reports.empty());
    EXPECT_TRUE(faultFree.guardLines.empty());
    EXPECT_EQ(faultFree.result, 0);

    ASSERT_EQ(run.guardLines.size(), 1u);
    EXPECT_EQ(run.guardLines[0], std::string("Write guard: scheme 901 \"Write guard test scheme\", ") + c.line);
    bool reported = false;
    for (const auto& m : run.reports) {
        EXPECT_EQ(m.dut_mask, 1u << kFaulted) << "op " << m.op << " address 0x" << std::hex << m.address;
        reported = reported || (m.op == c.op && m.address == c.address);
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(run.result, 0);

    EXPECT_TRUE(Block(run, kFaulted, c.block) == Block(c.fromFaultFree ? faultFree : powerUp, kFaulted, c.refBlock));
    for (int d = 0; d < 4; ++d) {
        if (d == kFaulted)
            continue;
        EXPECT_TRUE(run.blocks[d] == faultFree.blocks[d]) << "DUT index " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(PassesAndControllers, WriteGuardTable,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Kind::Standard, Kind::Accelerated, Kind::NandSB)),
                         [](const ::testing::TestParamInfo<WriteGuardTable::ParamType>& info) {
                             std::string k = KindName(std::get<1>(info.param));
                             k.erase(std::remove(k.begin(), k.end(), '-'), k.end());
                             return std::string(std::get<0>(info.param).name) + "_" + k;
                         });

// A host that ends the operation at the report: the pass stops there, and
// the listed block still holds nothing new.
TEST(WriteGuard, HostEndingTheOperationStopsThePass)
{
    for (Kind kind : {Kind::Standard, Kind::Accelerated}) {
        SCOPED_TRACE(KindName(kind));
        const Outcome powerUp = RunJob(kind, Pass::Program, Stub{}, true);
        const Outcome run = RunJob(kind, Pass::Program, Fault(3, kListed), false, sim::MisComparePolicy::End);
        EXPECT_EQ(run.result, 6);
        EXPECT_EQ(run.guardLines.size(), 1u);
        EXPECT_TRUE(Block(run, kFaulted, kListed) == Block(powerUp, kFaulted, kListed));
        // Nothing after logical block 3 was programmed on any socket.
        for (int d = 0; d < 4; ++d)
            EXPECT_TRUE(Block(run, d, 4) == Block(powerUp, d, 4)) << "DUT index " << d;
    }
}

// A named block inside the image whose programming the job switched off is
// skipped by the pre-program pass: every socket fails, none passes without
// the block.
TEST(WriteGuard, NamedBlockSwitchedOffFailsEverySocket)
{
    Stub s;
    s.named = 4;
    s.disableNamed = true;
    const Outcome run = RunJob(Kind::Standard, Pass::Program, s, false);
    ASSERT_EQ(run.guardLines.size(), 4u);
    std::uint8_t failed = 0;
    for (const auto& m : run.reports)
        if (m.op == AlgorithmTypes::PROGRAM && m.address == 4u << 12)
            failed |= m.dut_mask;
    EXPECT_EQ(failed, 0xF);
    EXPECT_NE(run.guardLines[0].find("block 4 named for pre-programming (logical block 4) not programmed"),
              std::string::npos);
}

// The scheme None lays the image over bad blocks by its design: no report,
// the bad block holds its image block.
TEST(WriteGuard, NoneWritesOverBadBlocks)
{
    Rig rig(nandtest::Config(sim::ProgrammerConfig::Standard(), {{{}, {kListed}, {}, {}}}));
    rig.host().SetValue("Bad block handling type", 0);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    const auto image = PatternImage(kImageBlocks);
    rig.host().SetImage(image);
    const auto r = rig.Program(rig.Window(0, kImageBlocks, true));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(rig.host().MisCompares().empty());
    const auto page = rig.dev(kFaulted).ReadPage(kListed, 7);
    const auto at = image.begin() + (kListed * kPages + 7) * kPageBytes;
    EXPECT_TRUE(std::equal(at, at + 2048, page.begin()));
}

}  // namespace
