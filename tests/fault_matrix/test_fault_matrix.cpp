// Every fault the simulated device can be given, on one socket, under a
// skip, a partition, a table and a UBI scheme on both accelerated paths: the
// faulted socket fails at the faulted block and leaves the job, the other
// three end with exactly the bytes a fault-free run leaves on them, and no
// factory bad block of any socket is changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "job_bench.h"
#include "nandjob/image.h"
#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"

using namespace nandjob;

namespace {

constexpr std::uint32_t kImageBlocks = 8;
constexpr std::uint32_t kPartitionEnd = 15;
// The faulted socket and block.  Its only factory bad block lies after the
// faulted one, so in every scheme below image block 4 is its device block 4.
constexpr int kFaultedSocket = 2;
constexpr std::uint32_t kFaultedBlock = 4;
// Factory bad blocks by socket number - 1: all clear of the table scheme's
// fixed partitions (blocks 0-2).
const std::vector<std::uint32_t> kBadBlocks[4] = {{7}, {6}, {}, {3, 9}};

SettingSpec Value(const std::string& name, std::uint32_t v)
{
    return {name, v};
}

struct Scheme {
    std::uint32_t id;
    const char* name;
    std::vector<SettingSpec> settings;
    bool ubi_header = false;  // image block 0 is the partition header
};

std::vector<Scheme> Schemes()
{
    const std::vector<SettingSpec> qmp = jobbench::QmpPartitions({{0, kPartitionEnd, kImageBlocks}});
    // Block 0 in place, blocks 1-2 as a pair, the rest skipped from block 3.
    std::vector<SettingSpec> mbbs = {Value("MBBS BCH4: Blocks Group for U-Boot", 1)};
    const std::vector<SettingSpec> parts =
        jobbench::MbbsPartitions({{0, 1, 1}, {1, 2, 2}, {3, kImageBlocks - 3, kPartitionEnd - 2}});
    mbbs.insert(mbbs.end(), parts.begin(), parts.end());
    return {{1, "Skip", {}}, {26, "Partition", qmp}, {249, "Table", mbbs}, {250, "Ubi", {}, true}};
}

struct Fault {
    const char* name;
    FaultSpec injected;
    const char* operation;  // the operation that must fail
    const char* reported;   // how the module reports it
};

std::vector<Fault> Faults()
{
    auto at = [](FaultSpec::Kind kind) {
        FaultSpec f;
        f.kind = kind;
        f.block = kFaultedBlock;
        return f;
    };
    FaultSpec flip = at(FaultSpec::Kind::BitFlip);
    flip.page = 3;
    flip.any_page = false;
    flip.byte = 100;
    flip.bit = 2;
    return {{"program-fail", at(FaultSpec::Kind::ProgramFail), "program", "PROGRAM"},
            {"erase-fail", at(FaultSpec::Kind::EraseFail), "erase", "ERASE"},
            {"bitflip", flip, "verify", "VERIFY"},
            // The power-up's mark scan is the first operation on the block.
            {"stuck-busy", at(FaultSpec::Kind::StuckBusy), "power-up", "READ"},
            {"mark-change", at(FaultSpec::Kind::MarkChange), "verify", "VERIFY"}};
}

// The scheme's job on four sockets; `image_file` holds a UBI image.
JobSpec SchemeJob(const Scheme& scheme, Controller controller, const std::filesystem::path& image_file)
{
    JobSpec job = ParseJob("[settings]\n", "fault-matrix.toml");
    job.controller = controller;
    for (int s = 0; s < 4; ++s) {
        job.sockets[s].number = s + 1;
        job.sockets[s].bad_blocks = kBadBlocks[s];
    }
    job.image.size = kImageBlocks * DeviceSpec::block_bytes();
    job.image.file = image_file;
    job.settings.push_back(Value("Bad block handling type", scheme.id));
    job.settings.insert(job.settings.end(), scheme.settings.begin(), scheme.settings.end());
    using Op = Operation;
    job.operations = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    return job;
}

// The counter image with a header in block 0 naming one plain partition:
// image blocks 1.. on device blocks 1..kPartitionEnd.
std::filesystem::path WriteUbiImage()
{
    JobSpec counter = ParseJob("[settings]\n", "counter.toml");
    counter.image.size = kImageBlocks * DeviceSpec::block_bytes();
    std::vector<std::uint8_t> image = BuildImage(counter);
    std::fill(image.begin(), image.begin() + DeviceSpec::main_bytes, 0x00);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image[at + i] = std::uint8_t(v >> (8 * i));  // little-endian fields
    };
    put32(4, 1);                                                             // partitions in use
    const std::uint32_t entry[4] = {0, kImageBlocks - 1, 1, kPartitionEnd};  // LStart LSize PStart PSize
    for (int i = 0; i < 4; ++i)
        put32(512 + 4 * i, entry[i]);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fault_matrix_" + std::to_string(::getpid()) + ".bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return file;
}

const sim::NandDevice& Device(Runner& r, int socket)
{
    return *r.programmer().device(jobbench::DutIndex(socket));
}

// The first page at which two devices differ; empty when they are equal.
std::string Difference(const sim::NandDevice& a, const sim::NandDevice& b)
{
    for (std::uint32_t blk = 0; blk < DeviceSpec::blocks; ++blk)
        for (std::uint32_t p = 0; p < DeviceSpec::pages_per_block; ++p) {
            const bool erased = a.PageErased(blk, p);
            if (erased && b.PageErased(blk, p))
                continue;
            if (erased != b.PageErased(blk, p) || a.ReadPage(blk, p) != b.ReadPage(blk, p))
                return "block " + std::to_string(blk) + " page " + std::to_string(p);
        }
    return "";
}

// A run of the job that records every factory bad block as the job found it.
struct FaultRun {
    explicit FaultRun(const JobSpec& job)
    {
        RunOptions o;
        o.setup = [this, &job](sim::Programmer& prog) {
            for (int socket = 1; socket <= 4; ++socket)
                factory.Record(prog, socket, job.sockets[socket - 1].bad_blocks);
        };
        runner = std::make_unique<Runner>(job, o);
        report = runner->Run();
    }
    void ExpectFactoryBadBlocksKept() { factory.ExpectKept(runner->programmer()); }

    std::unique_ptr<Runner> runner;
    JobReport report;
    jobbench::FactoryPages factory;
};

using Param = std::tuple<Scheme, Controller>;

class FaultMatrix : public ::testing::TestWithParam<Param> {};

TEST_P(FaultMatrix, FaultedSocketFailsAtItsBlockAndTheOthersAreUntouched)
{
    const auto& [scheme, controller] = GetParam();
    std::filesystem::path image_file;
    if (scheme.ubi_header)
        image_file = WriteUbiImage();
    const JobSpec clean = SchemeJob(scheme, controller, image_file);

    FaultRun base(clean);
    for (const SocketReport& s : base.report.sockets)
        ASSERT_EQ(s.result, SocketReport::Result::Pass) << "fault-free run\n" << FormatText(base.report);
    base.ExpectFactoryBadBlocksKept();

    for (const Fault& fault : Faults()) {
        SCOPED_TRACE(fault.name);
        JobSpec job = clean;
        job.sockets[kFaultedSocket - 1].faults = {fault.injected};
        FaultRun run(job);
        const JobReport& r = run.report;

        const SocketReport& faulted = r.sockets[kFaultedSocket - 1];
        ASSERT_EQ(faulted.result, SocketReport::Result::Fail) << FormatText(r);
        ASSERT_FALSE(faulted.failures.empty());
        EXPECT_EQ(faulted.failures.front().operation, fault.reported) << FormatText(r);
        EXPECT_EQ(faulted.failures.front().address >> 12, kFaultedBlock) << FormatText(r);
        for (const OperationReport& o : r.operations) {
            EXPECT_TRUE(o.error.empty()) << o.name << ": " << o.error;
            const std::vector<int> want =
                o.name == fault.operation ? std::vector<int>{kFaultedSocket} : std::vector<int>{};
            EXPECT_EQ(o.failed_sockets, want) << o.name << "\n" << FormatText(r);
        }

        for (int socket = 1; socket <= 4; ++socket) {
            if (socket == kFaultedSocket)
                continue;
            EXPECT_EQ(r.sockets[socket - 1].result, SocketReport::Result::Pass) << "socket " << socket;
            EXPECT_EQ(Difference(Device(*run.runner, socket), Device(*base.runner, socket)), "")
                << "socket " << socket << " differs from the fault-free run";
        }
        run.ExpectFactoryBadBlocksKept();
    }
    if (!image_file.empty())
        std::filesystem::remove(image_file);
}

std::string Name(const ::testing::TestParamInfo<Param>& info)
{
    const auto& [scheme, controller] = info.param;
    return std::string(scheme.name) + std::to_string(scheme.id) +
           (controller == Controller::NandSB ? "_NandSB" : "_Accelerated");
}

INSTANTIATE_TEST_SUITE_P(SchemesAndPaths, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(Schemes()),
                                            ::testing::Values(Controller::Accelerated, Controller::NandSB)),
                         Name);

}  // namespace
