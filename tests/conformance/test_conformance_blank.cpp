// Blank check of fresh devices under the schemes whose translation reaches
// blocks a socket lists as bad (blocks outside their partitions taken at
// their own number, a last block left programmable past the good blocks),
// with the conformance run's settings for each scheme, on the three
// controller kinds (the CPU-driven blank check on "standard", the state
// machine's on the other two) and with the three mark styles.  A factory
// bad block is not blank and is never read: a device whose only non-blank
// blocks are its factory bad ones passes, and every other non-blank page
// still fails its socket.
#define CONFORMANCE_JOBS_ONLY
#include "test_conformance.cpp"

namespace {

// Block 1021 is bad on sockets 1 and 4, and lies outside every partition.
const BadBlocks kBlankBadBlocks = {{3, 17, 1021}, {20}, {}, {5, 6, 9, 1021}};
const MarkStyle kStyles[4] = {MarkStyle::Block, MarkStyle::Spare, MarkStyle::Datasheet, MarkStyle::Block};

JobSpec BlankJob(std::uint32_t id, Controller kind, std::vector<Operation> ops, std::filesystem::path& file)
{
    const SchemeSetup setup = SetupOf(id);
    JobSpec job = StandardJob(id, setup, kBlankBadBlocks);
    file = job.image.file;
    job.controller = kind;
    for (int s = 0; s < 4; ++s)
        job.sockets[s].mark_style = kStyles[s];
    job.operations = std::move(ops);
    return job;
}

struct Dirt {
    int socket;
    std::uint32_t block, page, byte;
    std::uint8_t value;
};

struct BlankRun {
    JobReport report;
    std::unique_ptr<Runner> runner;
    jobbench::FactoryPages factory;
};

void RunBlank(BlankRun& run, const JobSpec& job, const std::filesystem::path& file, const std::vector<Dirt>& dirt = {})
{
    RunOptions options;
    options.judge_read_back = false;
    options.setup = [&](sim::Programmer& prog) {
        run.factory.RecordAll(prog, kBlankBadBlocks);
        for (const Dirt& d : dirt) {
            std::vector<std::uint8_t> page = prog.device(4 - d.socket)->ReadPage(d.block, d.page);
            page[d.byte] = d.value;
            prog.WritePage(4 - d.socket, d.block, d.page, page);
        }
    };
    run.runner = std::make_unique<Runner>(job, options);
    if (!file.empty())
        std::filesystem::remove(file);  // the runner holds the image now
    run.report = run.runner->Run();
}

const std::uint32_t kSchemes[] = {120, 149, 178, 185, 209, 214};
const Controller kKinds[] = {Controller::Standard, Controller::Accelerated, Controller::NandSB};

// "id120_Skip_with_Partition_style_nandsb"
std::string CaseName(std::uint32_t id, Controller c)
{
    std::string name;
    for (const Scheme& s : RegisteredSchemes())
        if (s.first == id)
            name = SchemeTestName(::testing::TestParamInfo<Scheme>(s, 0));
    std::string k = ControllerName(c);
    k.erase(std::remove(k.begin(), k.end(), '-'), k.end());
    return name + "_" + k;
}

class BlankCheckOverBadBlocks : public ::testing::TestWithParam<std::tuple<std::uint32_t, Controller>> {};

// The standard job with a blank check of the fresh devices after power-up,
// judged as the conformance run judges it: every socket passes, reads the
// image back, keeps its factory bad blocks as they were, the write guard
// silent.
TEST_P(BlankCheckOverBadBlocks, FreshDevicesPass)
{
    const auto& [id, kind] = GetParam();
    std::filesystem::path file;
    const JobSpec job = BlankJob(id, kind,
                                 {Operation::PowerUp, Operation::BlankCheck, Operation::Erase, Operation::Program,
                                  Operation::Verify, Operation::Read, Operation::PowerDown},
                                 file);
    RunAndJudge("scheme " + std::to_string(id), SetupOf(id), job);
}

INSTANTIATE_TEST_SUITE_P(SchemesAndControllers, BlankCheckOverBadBlocks,
                         ::testing::Combine(::testing::ValuesIn(kSchemes), ::testing::ValuesIn(kKinds)),
                         [](const ::testing::TestParamInfo<BlankCheckOverBadBlocks::ParamType>& info) {
                             return CaseName(std::get<0>(info.param), std::get<1>(info.param));
                         });

// Non-blank pages the blank check reads: socket 3's block 1021 (bad on
// sockets 1 and 4 only) and a spare byte of socket 2's block 0.  Those two
// sockets fail at those blocks; sockets 1 and 4, whose only non-blank
// blocks are factory bad, pass.
TEST(BlankCheckOverBadBlocks, OtherNonBlankPagesFail)
{
    for (Controller kind : kKinds) {
        SCOPED_TRACE(ControllerName(kind));
        std::filesystem::path file;
        const JobSpec job =
            BlankJob(120, kind, {Operation::PowerUp, Operation::BlankCheck, Operation::PowerDown}, file);
        BlankRun run;
        RunBlank(run, job, file, {{3, 1021, 7, 100, 0x00}, {2, 0, 5, 2050, 0x7F}});
        const JobReport& r = run.report;
        ASSERT_EQ(jobbench::Errors(r), "") << FormatText(r);
        const std::map<int, std::uint32_t> failing = {{2, 0}, {3, 1021}};
        for (const SocketReport& s : r.sockets) {
            const auto f = failing.find(s.socket);
            if (f == failing.end()) {
                EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket << "\n" << FormatText(r);
                continue;
            }
            EXPECT_EQ(s.result, SocketReport::Result::Fail) << "socket " << s.socket;
            ASSERT_FALSE(s.failures.empty()) << "socket " << s.socket;
            EXPECT_EQ(s.failures[0].operation, "BLANK_CHECK") << "socket " << s.socket;
            EXPECT_EQ(s.failures[0].block, f->second) << "socket " << s.socket;
        }
        run.factory.ExpectKept(run.runner->programmer());
    }
}

}  // namespace
