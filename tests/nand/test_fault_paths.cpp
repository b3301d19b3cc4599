// One table of device faults and verify allowances, run as a program-and-
// verify job on each controller kind: the CPU-driven board, the
// state-machine board and the Super-Boost board must fail the same socket
// with the same kinds of report, apart from the differences their paths are
// built with (the address a program failure is reported under, settings a
// path refuses, the verify that "Verify After Programming" leaves out).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

#include "nand_rig.h"
#include "recording_scheme.h"

using namespace nandtest;

namespace {

constexpr std::uint32_t kBlocks = 3;
constexpr int kDut = 2;  // DUT 3, socket 2: every fault is on it

enum class Kind { Standard, Accelerated, NandSB };

const char* Name(Kind k)
{
    return k == Kind::Standard ? "standard" : k == Kind::Accelerated ? "accelerated" : "nand-sb";
}

sim::NandFault ProgramFail(std::uint32_t block, std::uint32_t page)
{
    sim::NandFault f{sim::NandFaultKind::ProgramFail};
    f.block = block;
    f.page = page;
    return f;
}

sim::NandFault Flip(std::uint32_t block, std::uint32_t page, std::uint8_t mask)
{
    sim::NandFault f{sim::NandFaultKind::ReadBitFlip};
    f.block = block;
    f.page = page;
    f.offset = 100;
    f.mask = mask;
    return f;
}

// A report the host gets for DUT 3: the page it concerns.
struct Report {
    AlgorithmTypes::DEV_OP_E op;
    std::uint32_t block, page;
};

struct Expect {
    std::uint32_t error = 0;      // error that ends the verify, 0 = none
    std::vector<Report> reports;  // DUT 3's, in order; none for a passing job
};

struct Row {
    const char* name;
    std::vector<sim::NandFault> faults;
    std::map<std::string, std::uint32_t> settings;
    int blockAllowance;  // the scheme's bit errors allowed in a block, -1 = none
    Expect all;
    std::map<Kind, Expect> own;  // a kind whose path gives another outcome
};

const std::map<std::string, std::uint32_t> kVap = {{"Verify After Programming", 1}};
const std::map<std::string, std::uint32_t> kVapPage4 = {{"Verify After Programming", 1},
                                                        {"Error bits allowed in one page", 4}};
const std::map<std::string, std::uint32_t> kPage1Chip2 = {{"Error bits allowed in one page", 1},
                                                          {"Error bits allowed per chip", 2}};
constexpr auto P = AlgorithmTypes::PROGRAM;
constexpr auto V = AlgorithmTypes::VERIFY;
// The CPU path takes no finite chip or block allowance.
const Expect kRefusedOnCpu{552, {}};

const Row kRows[] = {
    // The host takes a failed socket out of the job: it is neither
    // programmed further nor verified.
    {"program failure", {ProgramFail(1, 5)}, {}, -1, {0, {{P, 1, 5}}}, {}},
    {"program failure, verify after programming", {ProgramFail(1, 5)}, kVap, -1, {0, {{P, 1, 5}}}, {}},
    {"one bit, exact compare", {Flip(1, 5, 0x01)}, {}, -1, {0, {{V, 1, 5}}}, {}},
    {"one bit, verify after programming", {Flip(1, 5, 0x01)}, kVap, -1, {0, {{V, 1, 5}}}, {}},
    {"four bits, verify after programming, page allowance 4", {Flip(1, 5, 0x0F)}, kVapPage4, -1, {}, {}},
    {"five bits, verify after programming, page allowance 4", {Flip(1, 5, 0x1F)}, kVapPage4, -1, {0, {{V, 1, 5}}}, {}},
    {"one bit on the last page of a block", {Flip(1, 63, 0x01)}, {}, -1, {0, {{V, 1, 63}}}, {}},
    {"one bit on the last page verify level 50 compares",
     {Flip(1, 31, 0x01)},
     {{"Verify Level", 50}},
     -1,
     {0, {{V, 1, 31}}},
     {}},
    {"chip allowance 2 spent over two blocks",
     {Flip(0, 63, 0x01), Flip(2, 5, 0x01)},
     kPage1Chip2,
     -1,
     {},
     {{Kind::Standard, kRefusedOnCpu}}},
    {"chip allowance 2 exceeded by a third bit",
     {Flip(0, 63, 0x01), Flip(1, 5, 0x01), Flip(2, 5, 0x01)},
     kPage1Chip2,
     -1,
     {0, {{V, 2, 5}}},
     {{Kind::Standard, kRefusedOnCpu}}},
    {"block allowance 1 in two neighbouring blocks",
     {Flip(0, 63, 0x01), Flip(1, 0, 0x01)},
     {{"Error bits allowed in one page", 4}},
     1,
     {},
     {{Kind::Standard, kRefusedOnCpu}}},
};

// The address a report of (block, page) carries: a program status is
// collected with the next page on the CPU and state-machine paths, with the
// page itself on the Super-Boost path.
std::uint32_t Address(Kind kind, const Report& r)
{
    const std::uint32_t page = r.op == P && kind != Kind::NandSB ? r.page + 1 : r.page;
    return r.block << 12 | page;
}

std::string Describe(const std::vector<sim::MisCompareCall>& calls)
{
    std::ostringstream s;
    for (const auto& m : calls)
        s << " [op " << m.op << " mask 0x" << std::hex << int(m.dut_mask) << " at 0x" << m.address << std::dec << "]";
    return s.str();
}

class FaultPaths : public ::testing::TestWithParam<Kind> {};

TEST_P(FaultPaths, EveryKindFailsTheSameSocketWithTheSameReports)
{
    const Kind kind = GetParam();
    const sim::ProgrammerConfig base = kind == Kind::Standard      ? sim::ProgrammerConfig::Standard()
                                       : kind == Kind::Accelerated ? sim::ProgrammerConfig::Accelerated()
                                                                   : sim::ProgrammerConfig::NandSB();
    const bool sb = kind == Kind::NandSB;
    const auto image = PatternImage(kBlocks);
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(Name(kind)) + ": " + row.name);
        const auto own = row.own.find(kind);
        const Expect& want = own != row.own.end() ? own->second : row.all;
        Rig rig(Config(base));
        if (row.blockAllowance >= 0) {
            rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
            Recording() = RecordingLog{};
            Recording().blockAllowance = row.blockAllowance;
        }
        for (const auto& s : row.settings)
            rig.host().SetValue(s.first, s.second);
        rig.host().SetOpInfo(10);  // program and verify
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        rig.host().SetImage(image);
        for (const sim::NandFault& f : row.faults)
            rig.dev(kDut).AddFault(f);

        auto r = rig.Program(rig.Window(0, kBlocks, sb));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        r = rig.Verify(rig.Window(0, kBlocks, sb));
        Recording() = RecordingLog{};
        if (want.error) {
            ASSERT_TRUE(r.failed());
            EXPECT_EQ(r.error->code, want.error);
            continue;
        }
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);

        const auto& calls = rig.host().MisCompares();
        bool same = calls.size() == want.reports.size();
        for (std::size_t i = 0; same && i < calls.size(); ++i)
            same = calls[i].op == want.reports[i].op && (calls[i].dut_mask & 0xF) == 1u << kDut &&
                   calls[i].address == Address(kind, want.reports[i]);
        EXPECT_TRUE(same) << "reports:" << Describe(calls);

        // Every page holds the image, except those whose program failed;
        // the failed socket's pages after its first failure are not looked
        // at (the host took it out of the job there).
        for (int d = 0; d < 4; ++d) {
            int wrong = 0;
            bool out = false;
            const bool leaves = d == kDut && !want.reports.empty();
            for (std::uint32_t b = 0; b < kBlocks && !out; ++b)
                for (std::uint32_t p = 0; p < kPages && !out; ++p) {
                    bool failed = false;
                    if (d == kDut)
                        for (const auto& f : row.faults)
                            failed |= f.kind == sim::NandFaultKind::ProgramFail && f.block == b && f.page == p;
                    out = leaves && b == want.reports[0].block && p == want.reports[0].page;
                    const auto at = image.begin() + (b * kPages + p) * kPageBytes;
                    const std::vector<std::uint8_t> page(at, at + kPageBytes);
                    if (failed ? !rig.dev(d).PageErased(b, p) : rig.dev(d).ReadPage(b, p) != page)
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "DUT " << d + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultPaths, ::testing::Values(Kind::Standard, Kind::Accelerated, Kind::NandSB),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                             return std::string(i.param == Kind::Standard      ? "Standard"
                                                : i.param == Kind::Accelerated ? "Accelerated"
                                                                               : "NandSB");
                         });

}  // namespace
