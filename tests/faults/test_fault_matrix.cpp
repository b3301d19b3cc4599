// The device faults one socket can have, under a skip, a partition, a table
// and a UBI scheme, on the state-machine and the Super-Boost controller:
// whatever the fault, the faulted socket fails at the faulted block, the
// other three sockets end byte for byte as in the same job without the
// fault, and no socket's factory bad block is changed.
#include "nandjob/image.h"
#include "nandjob/runner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace nandjob;

namespace {

// Runs one small job on four sockets, first clean and then once per fault, and compares each
// faulted run with the clean one. SetUp builds the job from the scheme and controller parameters,
// Faults lists what to inject, and Run executes the job in a fresh Runner and returns its report
// with copies of the device contents. Faults are armed on the device through the runner's
// callbacks, so the job itself stays the same from run to run. Sockets count from 1, and the
// device of a socket has index 4 - socket.
constexpr std::uint32_t kImageBlocks = 12;
// Twelve image blocks and the two bad blocks of socket 3 need 14 of the 20 blocks 0 to 19.
constexpr std::uint32_t kAreaEnd = 19;  // the partitions' last block: room for the bad blocks
constexpr int kFaultedSocket = 2;       // no factory bad blocks: its logical blocks are its physical ones
constexpr std::uint32_t kBlock = 7;     // the faulted block
constexpr std::uint32_t kPage = 3;      // the faulted page where the fault has one
// None lies below block 3, because the table scheme keeps blocks 0 to 2 in place and does not skip
// there.
const std::vector<std::uint32_t> kBadBlocks[4] = {{5}, {}, {3, 9}, {6}};  // by socket - 1

SettingSpec Value(const std::string& name, std::uint32_t v) { return {name, v}; }

struct Scheme {
    const char* name;
    std::uint32_t id;
    std::vector<SettingSpec> settings;
    bool ubi_header;  // image block 0 describes the partitions
};

std::vector<Scheme> Schemes()
{
    std::vector<SettingSpec> qmp;  // one partition of the sixteen
    // The fifteen unused partitions are written out too, with start and end 0xFFFFFFFF and length
    // 0.
    for (int n = 1; n <= 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        qmp.push_back(Value(p + "Start", n == 1 ? 0 : 0xFFFFFFFF));
        qmp.push_back(Value(p + "End", n == 1 ? kAreaEnd : 0xFFFFFFFF));
        qmp.push_back(Value(p + "Length", n == 1 ? kImageBlocks : 0));
    }
    // Blocks 0 and 1-2 kept in place, the rest skips bad blocks; the table
    // and its mirror in the top blocks.
    std::vector<SettingSpec> mbbs = {Value("MBBS BCH4: Blocks Group for U-Boot", 1)};
    // Each row is start, length and size. The last one gives image blocks 3 to 11 the 17 device
    // blocks 3 to 19, eight more than they need.
    const std::uint32_t parts[3][3] = {{0, 1, 1}, {1, 2, 2}, {3, kImageBlocks - 3, kAreaEnd - 2}};
    for (int i = 0; i < 3; ++i) {
        const std::string p = "ALG_MBBS: Partition " + std::to_string(i) + " ";
        mbbs.push_back(Value(p + "Start", parts[i][0]));
        mbbs.push_back(Value(p + "Length", parts[i][1]));
        mbbs.push_back(Value(p + "Size", parts[i][2]));
    }
    return {{"skip", 1, {}, false},
            {"partition", 26, qmp, false},
            {"table", 249, mbbs, false},
            {"ubi", 250, {}, true}};
}

// Selects the checks on the first failure record. MarkRead stands for a mark that changed during
// the job, which is recorded as READ.
enum class Expect { Program, Erase, Verify, MarkRead };

struct Fault {
    const char* name;
    sim::NandFault fault;
    bool from_program;  // armed when the program pass starts
    Expect expect;
};

// Fields not set here stay zero. Callers pass page -1 where the fault is not tied to one page.
sim::NandFault Make(sim::NandFaultKind kind, std::int64_t page)
{
    sim::NandFault f{};
    f.kind = kind;
    f.block = kBlock;
    f.page = page;
    return f;
}

// Stuck busy appears twice: armed from the start it must stop the erase, armed at the program pass
// it must stop the programming of page 3.
std::vector<Fault> Faults()
{
    sim::NandFault flip = Make(sim::NandFaultKind::ReadBitFlip, kPage);
    flip.offset = 100;
    // A single bit of a single byte, the smallest difference the verify has to catch.
    flip.mask = 0x10;
    sim::NandFault worn = Make(sim::NandFaultKind::MarkChange, -1);
    worn.after_programs = 1;
    return {{"program fail", Make(sim::NandFaultKind::ProgramFail, kPage), false, Expect::Program},
            {"erase fail", Make(sim::NandFaultKind::EraseFail, -1), false, Expect::Erase},
            {"stuck busy in erase", Make(sim::NandFaultKind::StuckBusy, -1), false, Expect::Erase},
            {"stuck busy in program", Make(sim::NandFaultKind::StuckBusy, kPage), true, Expect::Program},
            {"read bit flip", flip, false, Expect::Verify},
            {"mark change", worn, false, Expect::MarkRead}};
}

// Every page of a socket's device that is not erased.
using Contents = std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>>;

// An erased page gets no entry, so comparing two maps compares which pages were written as well as
// their bytes.
Contents ContentsOf(const sim::NandDevice& dev)
{
    Contents c;
    const sim::NandGeometry& g = dev.geometry();
    for (std::uint32_t b = 0; b < g.blocks; ++b)
        for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
            if (!dev.PageErased(b, p))
                c[{b, p}] = dev.ReadPage(b, p);
    return c;
}

// Holds copies, because the devices are reached through a Runner that no longer exists when Run
// returns.
struct Outcome {
    JobReport report;
    std::array<Contents, 4> sockets;  // by socket - 1
    std::string bad_blocks_changed;   // socket and block of each changed factory bad block
};

class FaultMatrix : public ::testing::TestWithParam<std::tuple<Scheme, Controller>> {
protected:
    // Controller and image size go in before WriteUbiImage, which builds its image from the job.
    void SetUp() override
    {
        const auto& [scheme, controller] = GetParam();
        job = ParseJob("[image]\npattern = \"counter\"\n", "fault-matrix.toml");
        job.controller = controller;
        job.image.size = std::uint64_t(kImageBlocks) * job.device.block_bytes();
        for (int s = 0; s < 4; ++s)
            job.sockets[s].bad_blocks = kBadBlocks[s];
        job.settings = scheme.settings;
        job.settings.push_back(Value("Bad block handling type", scheme.id));
        job.operations = {Operation::PowerUp, Operation::Erase, Operation::Program, Operation::Verify,
                          Operation::PowerDown};
        if (scheme.ubi_header)
            WriteUbiImage();
    }
    // Only the UBI scheme sets a file name. The file goes away even when an ASSERT ends the test
    // early.
    void TearDown() override
    {
        if (!job.image.file.empty())
            std::filesystem::remove(job.image.file);
    }

    // One plain partition: image blocks 1.. on device blocks 1..kAreaEnd.
    void WriteUbiImage()
    {
        // Built while job.image.file is still empty, so that the counter pattern is the starting
        // point; the file name is set further down.
        std::vector<std::uint8_t> image = BuildImage(job);
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                image[at + i] = std::uint8_t(v >> (8 * i));
        };
        // Header fields not written below must read as zero. The rest of block 0 keeps the counter
        // pattern.
        std::fill(image.begin(), image.begin() + 2048, 0x00);
        put32(4, 1);
        const std::uint32_t entry[4] = {0, kImageBlocks - 1, 1, kAreaEnd};  // LStart LSize PStart PSize
        for (int i = 0; i < 4; ++i)
            put32(512 + 4 * i, entry[i]);
        // The process id keeps test processes that run at the same time from sharing a file.
        job.image.file = std::filesystem::temp_directory_path() /
                         ("fault_matrix_" + std::to_string(::getpid()) + ".bin");
        std::ofstream(job.image.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }

    // A null fault gives the clean run. The callbacks hold references to locals, which works
    // because runner is declared after those locals and destroyed before them.
    Outcome Run(const Fault* fault)
    {
        RunOptions options;
        std::map<std::pair<int, std::uint32_t>, std::vector<std::vector<std::uint8_t>>> factory;
        sim::Programmer* prog = nullptr;
        // Records each factory bad block page by page as the reference for the comparison after
        // the run, and keeps the programmer pointer that the progress callback needs.
        options.setup = [&](sim::Programmer& p) {
            prog = &p;
            for (int socket = 1; socket <= 4; ++socket)
                for (std::uint32_t b : kBadBlocks[socket - 1])
                    for (std::uint32_t pg = 0; pg < job.device.pages_per_block; ++pg)
                        factory[{socket, b}].push_back(p.device(4 - socket)->ReadPage(b, pg));
            if (fault && !fault->from_program)
                p.device(4 - kFaultedSocket)->AddFault(fault->fault);
        };
        // Waits for the first report of the program pass, so the erase is done before the fault
        // exists.
        options.progress = [&](const char* op, std::uint64_t done, std::uint64_t) {
            if (fault && fault->from_program && done == 0 && std::string(op) == "program")
                prog->device(4 - kFaultedSocket)->AddFault(fault->fault);
        };
        Runner runner(job, options);
        Outcome o;
        o.report = runner.Run();
        for (int socket = 1; socket <= 4; ++socket)
            o.sockets[socket - 1] = ContentsOf(*runner.programmer().device(4 - socket));
        // One changed page is enough to name a block; the break keeps it from being listed again.
        for (const auto& [where, pages] : factory)
            for (std::uint32_t pg = 0; pg < pages.size(); ++pg)
                if (runner.programmer().device(4 - where.first)->ReadPage(where.second, pg) != pages[pg]) {
                    o.bad_blocks_changed += " socket " + std::to_string(where.first) + " block " +
                                            std::to_string(where.second);
                    break;
                }
        return o;
    }

    JobSpec job;
};

TEST_P(FaultMatrix, FaultedSocketFailsAtItsBlockTheOthersAreUntouched)
{
    // The reference for all later comparisons. If it fails, the faulted runs prove nothing, so the
    // test stops here.
    const Outcome clean = Run(nullptr);
    ASSERT_EQ(clean.report.ExitCode(), 0) << FormatText(clean.report);
    EXPECT_EQ(clean.bad_blocks_changed, "");

    for (const Fault& f : Faults()) {
        SCOPED_TRACE(f.name);
        const Outcome o = Run(&f);
        const SocketReport& faulted = o.report.sockets[kFaultedSocket - 1];
        ASSERT_EQ(faulted.result, SocketReport::Result::Fail) << FormatText(o.report);
        ASSERT_FALSE(faulted.failures.empty());
        const FailureRecord& first = faulted.failures.front();
        switch (f.expect) {
        case Expect::Program:
            EXPECT_EQ(first.operation, "PROGRAM");
            EXPECT_EQ(first.block, kBlock);
            EXPECT_EQ(first.page, kPage);
            break;
        case Expect::Erase:
            // An erase covers the whole block, so no page is checked.
            EXPECT_EQ(first.operation, "ERASE");
            EXPECT_EQ(first.block, kBlock);
            break;
        case Expect::Verify:
            EXPECT_EQ(first.operation, "VERIFY");
            EXPECT_EQ(first.block, kBlock);
            EXPECT_EQ(first.page, kPage);
            break;
        case Expect::MarkRead:
            // The block went bad under the job: the power-down's second
            // reading of the marks tells.
            EXPECT_EQ(first.operation, "READ");
            // Socket 2 starts without bad blocks, so block 7 must be the only entry.
            EXPECT_EQ(faulted.bad_blocks, std::vector<std::uint32_t>{kBlock});
            break;
        }
        // The socket must leave the job at its first failure; a second record would mean that a
        // later operation still used it.
        EXPECT_EQ(faulted.failures.size(), 1u) << FormatText(o.report);
        for (int socket = 1; socket <= 4; ++socket) {
            if (socket == kFaultedSocket)
                continue;
            EXPECT_EQ(o.report.sockets[socket - 1].result, SocketReport::Result::Pass) << "socket " << socket;
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of two
            // devices.
            EXPECT_TRUE(o.sockets[socket - 1] == clean.sockets[socket - 1]) << "socket " << socket << " differs";
        }
        EXPECT_EQ(o.bad_blocks_changed, "");
    }
}

// The test framework accepts only letters, digits and underscores here, and each name must be
// unique.
std::string Name(const ::testing::TestParamInfo<std::tuple<Scheme, Controller>>& info)
{
    const auto& [scheme, controller] = info.param;
    return std::string(scheme.name) + (controller == Controller::NandSB ? "_nand_sb" : "_accelerated");
}

// Four schemes on two controllers make eight cases, each with one clean run and six faulted ones.
INSTANTIATE_TEST_SUITE_P(Schemes, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(Schemes()),
                                            ::testing::Values(Controller::Accelerated, Controller::NandSB)),
                         Name);

}  // namespace
