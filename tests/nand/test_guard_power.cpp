// The write guard against the power cycle: before the first power-up (and
// after a power-down) no socket has a bad-block list, so no erase and no
// program reaches any device; and the guard's record of programmed pages
// outlives a power cycle, as the devices' pages do, until an erase.  Jobs
// built in code and driven through the runner library (which runs the
// operations in the order given), and the test rig where two images show
// a page programmed twice in the devices' bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "job_bench.h"
#include "nand_rig.h"

using nandjob::Controller;
using nandjob::JobReport;
using nandjob::Operation;
using nandjob::SocketReport;

namespace {

const Controller kKinds[] = {Controller::Standard, Controller::Accelerated, Controller::NandSB};

std::string KindName(Controller c)
{
    std::string k = nandjob::ControllerName(c);
    k.erase(std::remove(k.begin(), k.end(), '-'), k.end());
    return k;
}

// Socket 1 with factory bad blocks 3 and 17 (the others have none).
const jobbench::BadBySocket kBad = {{{3, 17}, {}, {}, {}}};
constexpr std::uint32_t kImageBlocks = 24;

struct GuardRun {
    JobReport report;
    std::unique_ptr<nandjob::Runner> runner;
    jobbench::FactoryPages factory;
};

void RunJob(GuardRun& run, std::uint32_t scheme, Controller kind, const std::vector<Operation>& ops)
{
    nandjob::JobSpec job = jobbench::Job(scheme, kBad, kImageBlocks, {});
    job.controller = kind;
    job.operations = ops;
    nandjob::RunOptions options;
    options.setup = [&](sim::Programmer& prog) { run.factory.RecordAll(prog, kBad); };
    run.runner = std::make_unique<nandjob::Runner>(job, options);
    run.report = run.runner->Run();
}

// The job ran without error, every socket failed, and each has one line of
// the guard's, "Skt<n>: " followed by `line`.
void ExpectEverySocketRefused(const JobReport& r, const std::string& line)
{
    EXPECT_EQ(jobbench::Errors(r), "") << nandjob::FormatText(r);
    std::vector<std::string> lines;
    for (const std::string& l : r.event_log)
        if (l.rfind("Write guard:", 0) == 0)
            lines.push_back(l);
    EXPECT_EQ(lines.size(), 4u) << nandjob::FormatText(r);
    for (const SocketReport& s : r.sockets) {
        EXPECT_EQ(s.result, SocketReport::Result::Fail) << "socket " << s.socket;
        const std::string want = "Skt" + std::to_string(s.socket) + ": " + line;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(want) != std::string::npos;
        })) << want;
    }
}

std::uint64_t Programs(GuardRun& run, int socket)
{
    return run.runner->programmer().device(jobbench::DutIndex(socket))->counters().page_programs;
}

// ---- before the bad-block lists exist ----

struct Unlisted {
    const char* name;
    std::uint32_t scheme;  // 254 erases through the scheme's translation
    std::vector<Operation> ops;
    const char* op;  // the failure each socket gets
    const char* line;
};

void PrintTo(const Unlisted& c, std::ostream* os)
{
    *os << c.name;
}

const Unlisted kUnlisted[] = {
    {"EraseProgramVerify",
     1,
     {Operation::Erase, Operation::Program, Operation::Verify},
     "ERASE",
     "no bad-block list (not powered up); logical block 0 not erased, socket failed"},
    {"SchemeErase",
     254,
     {Operation::Erase, Operation::Program},
     "ERASE",
     "no bad-block list (not powered up); logical block 0 not erased, socket failed"},
    {"Program",
     1,
     {Operation::Program, Operation::Verify},
     "PROGRAM",
     "no bad-block list (not powered up); logical block 0 not programmed, socket failed"},
    {"AfterPowerDown",
     1,
     {Operation::PowerUp, Operation::PowerDown, Operation::Erase, Operation::Program},
     "ERASE",
     "no bad-block list (not powered up); logical block 0 not erased, socket failed"},
};

class GuardWithoutLists : public ::testing::TestWithParam<std::tuple<Unlisted, Controller>> {};

// Every socket fails at its first write with the guard's line; no device
// saw an erase or a program, the factory bad blocks read as they left the
// factory.
TEST_P(GuardWithoutLists, NothingIsWrittenAndEverySocketFails)
{
    const auto& [c, kind] = GetParam();
    GuardRun run;
    RunJob(run, c.scheme, kind, c.ops);
    const JobReport& r = run.report;
    ExpectEverySocketRefused(r, c.line);
    for (const SocketReport& s : r.sockets) {
        SCOPED_TRACE("socket " + std::to_string(s.socket));
        ASSERT_FALSE(s.failures.empty());
        EXPECT_EQ(s.failures[0].operation, c.op);
        EXPECT_EQ(s.failures[0].address, 0u);
        const sim::NandDevice* dev = run.runner->programmer().device(jobbench::DutIndex(s.socket));
        EXPECT_EQ(dev->counters().block_erases, 0u);
        EXPECT_EQ(dev->counters().page_programs, 0u);
    }
    run.factory.ExpectKept(run.runner->programmer());
}

INSTANTIATE_TEST_SUITE_P(JobsAndControllers, GuardWithoutLists,
                         ::testing::Combine(::testing::ValuesIn(kUnlisted), ::testing::ValuesIn(kKinds)),
                         [](const ::testing::TestParamInfo<GuardWithoutLists::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + KindName(std::get<1>(info.param));
                         });

// ---- across a power cycle ----

class GuardAcrossPowerCycle : public ::testing::TestWithParam<Controller> {};

// A second program after a power cycle programs every page again: each
// socket fails with the guard's line and no device takes a page more than
// the first program gave it.  With an erase in between the same job
// passes.
TEST_P(GuardAcrossPowerCycle, SecondProgramFailsUnlessErased)
{
    const Controller kind = GetParam();
    GuardRun once;
    RunJob(once, 1, kind, {Operation::PowerUp, Operation::Program, Operation::PowerDown});
    jobbench::ExpectAllPassed(once.report);

    GuardRun twice;
    RunJob(twice, 1, kind,
           {Operation::PowerUp, Operation::Program, Operation::PowerDown, Operation::PowerUp, Operation::Program,
            Operation::PowerDown});
    ExpectEverySocketRefused(twice.report,
                             "logical block 0 programs page 0 of block 0 a second time; not programmed, socket failed");
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_EQ(Programs(twice, socket), Programs(once, socket)) << "socket " << socket;
    twice.factory.ExpectKept(twice.runner->programmer());

    GuardRun erased;
    RunJob(erased, 1, kind,
           {Operation::PowerUp, Operation::Program, Operation::PowerDown, Operation::PowerUp, Operation::Erase,
            Operation::Program, Operation::Verify, Operation::PowerDown});
    jobbench::ExpectAllPassed(erased.report);
    erased.factory.ExpectKept(erased.runner->programmer());
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_EQ(Programs(erased, socket), 2 * Programs(once, socket)) << "socket " << socket;
}

INSTANTIATE_TEST_SUITE_P(Controllers, GuardAcrossPowerCycle, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Controller>& info) { return KindName(info.param); });

// The same on the rig with a second, different image: after the power
// cycle the devices still hold the first image exactly (a page programmed
// twice would hold the AND of both).
TEST(GuardPowerCycleBytes, DevicesKeepTheFirstImage)
{
    using namespace nandtest;
    constexpr std::uint32_t kBlocks = 6;
    const std::vector<std::uint8_t> first = PatternImage(kBlocks);
    std::vector<std::uint8_t> second = first;
    for (std::size_t i = 0; i < second.size(); ++i)
        if (i % kPageBytes != 2048)
            second[i] = static_cast<std::uint8_t>(second[i] ^ 0x3C);
    for (const sim::ProgrammerConfig& cfg :
         {sim::ProgrammerConfig::Standard(), sim::ProgrammerConfig::Accelerated(), sim::ProgrammerConfig::NandSB()}) {
        Rig rig(nandtest::Config(cfg, {{{}, {}, {}, {3}}}));
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        rig.host().SetImage(first);
        auto r = rig.Program(rig.Window(0, kBlocks, true));
        ASSERT_FALSE(r.failed()) << r.error->text;
        ASSERT_TRUE(rig.host().MisCompares().empty());
        ASSERT_FALSE(rig.PowerDown().failed());
        ASSERT_FALSE(rig.PowerUp().failed());
        rig.host().SetImage(second);
        r = rig.Program(rig.Window(0, kBlocks, true));
        ASSERT_FALSE(r.failed()) << r.error->text;

        std::uint8_t refused = 0;
        for (const auto& m : rig.host().MisCompares())
            if (m.op == AlgorithmTypes::PROGRAM && m.address == 0)
                refused |= m.dut_mask;
        EXPECT_EQ(refused, 0xF);
        for (int d = 0; d < 4; ++d) {
            // Socket 1 (DUT index 3) skips its bad block 3.
            for (std::uint32_t b = 0; b < kBlocks; ++b) {
                const std::uint32_t phys = d == 3 && b >= 3 ? b + 1 : b;
                for (std::uint32_t p = 0; p < kPages; ++p) {
                    const auto at = first.begin() + (std::size_t(b) * kPages + p) * kPageBytes;
                    ASSERT_TRUE(std::equal(at, at + kPageBytes, rig.dev(d).ReadPage(phys, p).begin()))
                        << "DUT index " << d << " block " << phys << " page " << p;
                }
            }
        }
    }
}

}  // namespace
