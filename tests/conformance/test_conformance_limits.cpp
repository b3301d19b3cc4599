// Every registered scheme under the largest bad-block limit a job may set:
// "BB: max allowed" = 1023, the device's blocks less one.  The limit sizes
// the schemes' bad-block lists and places their spare, table and boot
// blocks below the device's top; at its largest each scheme, with the
// conformance run's settings, must still end its job with a pass or an
// error of its own (never a fault of its memory: Skip_MX31 indexed its maps
// with D - M - 4 < 0), and its host memory grows only by the lists that the
// limit sizes.
#define CONFORMANCE_JOBS_ONLY
#include "test_conformance.cpp"

namespace {

constexpr std::uint32_t kLargestLimit = 1023;
// What the limit's lists may add: the base lists (1024 entries a socket)
// and a scheme's own per-socket lists and records of as many entries, 64
// bytes an entry in all.
constexpr std::uint64_t kListBytes = std::uint64_t(4) * 1024 * 64;

struct LimitRun {
    JobReport report;
    sim::AllocReport alloc;
    std::uint32_t objects_left = 0;
    bool destroyed = false;
};

LimitRun RunWithLimit(std::uint32_t id, const SchemeSetup& setup, bool largest)
{
    JobSpec job = StandardJob(id, setup);
    job.operations = {Operation::PowerUp, Operation::Program, Operation::Verify, Operation::PowerDown};
    if (largest)
        job.settings.push_back({"BB: max allowed", kLargestLimit});
    RunOptions options;
    options.judge_read_back = false;
    Runner runner(job, options);
    if (!job.image.file.empty())
        std::filesystem::remove(job.image.file);
    LimitRun run;
    run.report = runner.Run();
    run.alloc = runner.alloc();
    run.objects_left = runner.objects_left();
    run.destroyed = runner.destroyed();
    return run;
}

class LargestBadBlockLimit : public ::testing::TestWithParam<Scheme> {};

TEST_P(LargestBadBlockLimit, EndsWithThePassOrTheSchemesErrorInBoundedMemory)
{
    const auto& [id, name] = GetParam();
    const SchemeSetup setup = SetupOf(id);
    if (setup.pending)
        GTEST_SKIP() << name << ": " << setup.pending;
    const LimitRun base = RunWithLimit(id, setup, false);
    const LimitRun run = RunWithLimit(id, setup, true);
    const std::string text = FormatText(run.report);
    EXPECT_TRUE(run.destroyed) << text;
    EXPECT_EQ(run.objects_left, 0u) << text;
    EXPECT_EQ(run.alloc.double_frees, 0) << text;
    EXPECT_EQ(run.alloc.foreign_frees, 0) << text;
    // A job that ran through gives back everything it took.
    if (Errors(run.report).empty() && !run.report.refused) {
        EXPECT_TRUE(run.alloc.clean()) << run.alloc.leaks.size() << " blocks never returned\n" << text;
    }
    EXPECT_LE(run.alloc.peak_bytes, base.alloc.peak_bytes + kListBytes) << text;
}

INSTANTIATE_TEST_SUITE_P(Registry, LargestBadBlockLimit, ::testing::ValuesIn(RegisteredSchemes()), SchemeTestName);

}  // namespace
