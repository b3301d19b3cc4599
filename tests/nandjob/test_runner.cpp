// Jobs run in-process on the simulated programmer: the examples and the
// host's answers to socket failures.
#include "nandjob/image.h"
#include "nandjob/runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

using namespace nandjob;

namespace {


struct Output {
    int code = -1;
    std::string out;
};

Output Nandjob(const std::string& args)
{
    Output o;
    FILE* p = ::popen((std::string(NANDJOB_EXE) + " " + args + " 2>/dev/null").c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        o.out.append(buf, n);
    const int status = ::pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::filesystem::path TempJob(const std::string& name, const std::string& text)
{
    const std::filesystem::path p = std::filesystem::temp_directory_path() / name;
    std::ofstream(p) << text;
    return p;
}

JobSpec Example(const char* name) { return LoadJob(std::string(EXAMPLES_DIR) + "/" + name); }

bool Logged(const JobReport& r, const std::string& text)
{
    return std::any_of(r.event_log.begin(), r.event_log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

const OperationReport* Op(const JobReport& r, const std::string& name)
{
    for (const OperationReport& o : r.operations)
        if (o.name == name)
            return &o;
    return nullptr;
}

TEST(Examples, SkipFourSocketsPassesAndKeepsFactoryBadBlocks)
{
    JobSpec job = Example("skip-four-sockets.toml");
    Runner runner(job);
    JobReport r = runner.Run();
    EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
    for (const SocketReport& s : r.sockets)
        EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket;
    EXPECT_EQ(r.sockets[0].bad_blocks, (std::vector<std::uint32_t>{3, 200}));
    EXPECT_EQ(r.sockets[1].bad_blocks, (std::vector<std::uint32_t>{0x40, 0x41, 0x42}));
    EXPECT_EQ(r.sockets[2].bad_blocks.size(), 8u);
    EXPECT_TRUE(Logged(r, "Bad blocking scheme = Skip Bad Blocks"));
    ASSERT_NE(Op(r, "read"), nullptr);
    EXPECT_EQ(Op(r, "read")->note, "read back matches the image");

    // Socket 1's logical block 3 went to physical block 4.
    const std::vector<std::uint8_t> page = runner.programmer().ReadPage(4 - 1, 4, 0);
    EXPECT_EQ(page[3], 3);  // the counter tag of block 3
    EXPECT_TRUE(runner.alloc().clean());
    EXPECT_EQ(runner.objects_left(), 0u);
}

TEST(Examples, ProgramFailDropsOneSocket)
{
    JobReport r = RunJob(Example("program-fail.toml"));
    EXPECT_EQ(r.ExitCode(), 1);
    const SocketReport& s2 = r.sockets[1];
    EXPECT_EQ(s2.result, SocketReport::Result::Fail) << FormatText(r);
    ASSERT_FALSE(s2.failures.empty());
    EXPECT_EQ(s2.failures[0].operation, "PROGRAM");
    // The CPU path reads a page's program status before the next page and
    // reports it under that page's address.
    EXPECT_EQ(s2.failures[0].block, 12u);
    EXPECT_EQ(s2.failures[0].page, 4u);
    for (int i : {0, 2, 3})
        EXPECT_EQ(r.sockets[i].result, SocketReport::Result::Pass) << FormatText(r);
}

TEST(Examples, SuperBoostStreamsTheImage)
{
    JobSpec job = Example("super-boost.toml");
    Runner runner(job);
    JobReport r = runner.Run();
    EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
    EXPECT_GT(runner.programmer().board().counters().loads, 0u);
    EXPECT_GT(r.timing.bus_cycles.data_write, 0u);
}

TEST(Runner, StopOnFailureEndsTheOperation)
{
    JobSpec job = Example("program-fail.toml");
    job.stop_on_failure = true;
    JobReport r = RunJob(job);
    EXPECT_EQ(r.ExitCode(), 1);
    EXPECT_EQ(r.sockets[1].result, SocketReport::Result::Fail);
    // The job ended at the program failure: nothing was verified.
    EXPECT_EQ(Op(r, "verify"), nullptr) << FormatText(r);
}

TEST(Runner, UnknownSchemeFailsEverySocketWithTheRegistryText)
{
    JobSpec job = ParseJob("[settings]\n\"Bad block handling type\" = 2\n[image]\nsize = 4096\n", "j.toml");
    JobReport r = RunJob(job);
    EXPECT_EQ(r.ExitCode(), 1);
    ASSERT_FALSE(r.operations.empty());
    EXPECT_NE(r.operations[0].error.find("Unsupported Bad block handling type ID=0x 2"), std::string::npos)
        << r.operations[0].error;
    for (const SocketReport& s : r.sockets)
        EXPECT_EQ(s.result, SocketReport::Result::Fail);
}

TEST(Program, JsonAndDumpOfAJob)
{
    const auto job = TempJob("nandjob_small.toml", R"(
[controller]
kind = "accelerated"
[[socket]]
number = 2
bad_blocks = [1]
[[socket]]
number = 4
populated = false
[image]
size = "1MiB"
[settings]
"Bad block handling type" = 1
[run]
operations = ["power-up", "erase", "program", "verify", "power-down"]
)");
    const auto dir = std::filesystem::temp_directory_path() / ("nandjob_dump_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    Output o = Nandjob(job.string() + " --json --dump " + dir.string());
    EXPECT_EQ(o.code, 0) << o.out;
    nlohmann::json j = nlohmann::json::parse(o.out);
    ASSERT_EQ(j["sockets"].size(), 4u);
    EXPECT_EQ(j["sockets"][1]["result"], "pass");
    EXPECT_EQ(j["sockets"][1]["bad_blocks"], nlohmann::json({1}));
    EXPECT_EQ(j["sockets"][3]["result"], "empty");
    EXPECT_GT(j["timing"]["device_us"].get<std::uint64_t>(), 0u);

    // Every populated socket's raw device: main then spare of every page.
    EXPECT_EQ(std::filesystem::file_size(dir / "socket1.bin"), 1024ull * 64 * 2176);
    EXPECT_FALSE(std::filesystem::exists(dir / "socket4.bin"));
    std::ifstream s2(dir / "socket2.bin", std::ios::binary);
    std::vector<char> block1(64 * 2176);
    s2.seekg(64 * 2176);
    s2.read(block1.data(), std::streamsize(block1.size()));
    EXPECT_EQ(std::uint8_t(block1[2048]), 0x00);        // factory mark kept
    EXPECT_EQ(std::uint8_t(block1[0]), 0xFF);           // nothing written to the bad block
    std::filesystem::remove_all(dir);
}

}  // namespace
