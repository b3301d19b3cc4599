// Every registered bad-block scheme through the conformance run's standard
// job (its settings, its image, the same checks), but on devices whose
// factory bad blocks lie where the schemes keep their tables: the last
// block, the blocks below it, a block low in the device and one inside the
// reserved areas that start above the image.  A scheme passes when every
// socket passes, or a socket fails exactly where the scheme's own rules
// refuse its layout (the table below), the write guard stays silent and no
// factory bad block was touched.
#define CONFORMANCE_JOBS_ONLY
#include "test_conformance.cpp"

namespace {

// Socket 1 loses the last block, socket 2 the second-last and one inside
// the reserved areas from block 34, socket 3 the two below them and a block
// of the boot-time tables at the device start, socket 4 the last and the
// fourth-last.  Blocks 3, 20 and 5 keep a bad block inside the image.
const BadBlocks kTopBadBlocks = {{3, 1023}, {20, 35, 1022}, {2, 1019, 1021}, {5, 1020, 1023}};

struct TopSetup {
    // The sockets the scheme must fail on this layout: the failure text
    // each one reports.
    std::map<int, std::string> failing;
    // Not yet run on this layout, and why (the test is skipped).
    const char* pending = nullptr;
};

const std::map<std::uint32_t, TopSetup>& TopSetups()
{
    static const std::map<std::uint32_t, TopSetup> table = [] {
        std::map<std::uint32_t, TopSetup> t;
        return t;
    }();
    return table;
}

class ConformanceTop : public ::testing::TestWithParam<Scheme> {};

TEST_P(ConformanceTop, BadBlocksAtTheTablesOnFourSockets)
{
    const auto& [id, name] = GetParam();
    const SchemeSetup setup = SetupOf(id);
    if (setup.pending)
        GTEST_SKIP() << name << ": " << setup.pending;
    TopSetup top;
    if (auto it = TopSetups().find(id); it != TopSetups().end())
        top = it->second;
    if (top.pending)
        GTEST_SKIP() << name << ": " << top.pending;
    RunAndJudge(name, setup, StandardJob(id, setup, kTopBadBlocks), top.failing);
}

INSTANTIATE_TEST_SUITE_P(Registry, ConformanceTop, ::testing::ValuesIn(RegisteredSchemes()), SchemeTestName);

}  // namespace
