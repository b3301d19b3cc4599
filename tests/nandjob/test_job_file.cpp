#include "nandjob/job_file.h"

#include <gtest/gtest.h>

using namespace nandjob;

namespace {

TEST(JobFile, FullJobParses)
{
    JobSpec j = ParseJob(R"(
[controller]
kind = "accelerated"
[device]
blocks = 2048
bus_width = 16
[[socket]]
number = 2
bad_blocks = [5, 77]
faults = [ { kind = "program-fail", block = 12, page = 3 },
           { kind = "bitflip", block = 3, page = 0, byte = 100, bit = 2 },
           { kind = "stuck-busy" } ]
[[socket]]
number = 4
populated = false
[image]
pattern = "random"
size = "64KiB"
seed = 9
[settings]
"Bad block handling type" = 1
"Some bytes" = [1, 2, 255]
[run]
operations = ["power-up", "program", "power-down"]
on_failure = "stop"
)", "/jobs/a.toml");
    EXPECT_EQ(j.controller, Controller::Accelerated);
    EXPECT_EQ(j.device.blocks, 2048u);
    EXPECT_EQ(j.device.bus_width, 16u);
    EXPECT_EQ(j.sockets[1].bad_blocks, (std::vector<std::uint32_t>{5, 77}));
    ASSERT_EQ(j.sockets[1].faults.size(), 3u);
    EXPECT_EQ(j.sockets[1].faults[1].kind, FaultSpec::Kind::BitFlip);
    EXPECT_EQ(j.sockets[1].faults[1].byte, 100u);
    EXPECT_FALSE(j.sockets[3].populated);
    EXPECT_TRUE(j.sockets[0].populated);  // unlisted sockets are populated
    EXPECT_EQ(j.image.pattern, ImageSpec::Pattern::Random);
    EXPECT_EQ(j.image.size, 65536u);
    ASSERT_EQ(j.settings.size(), 2u);
    EXPECT_EQ(std::get<std::uint32_t>(j.settings[0].value), 1u);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(j.settings[1].value).size(), 3u);
    EXPECT_EQ(j.operations.size(), 3u);
    EXPECT_TRUE(j.stop_on_failure);
}

TEST(JobFile, DefaultsRunTheWholeJob)
{
    JobSpec j = ParseJob("[settings]\n", "j.toml");
    EXPECT_EQ(j.controller, Controller::NandSB);
    EXPECT_EQ(j.operations.size(), 8u);
    EXPECT_EQ(j.device.main_size(), 128u << 20);
}

// Each malformed job names the file and the key, in one line.
TEST(JobFile, MalformedJobsNameFileAndKey)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "j.toml: settings: expected a [settings] table"},
        {"[settings]\n[controller]\nkind = \"fast\"\n",
         "j.toml: controller.kind: expected \"standard\", \"accelerated\" or \"nand-sb\""},
        {"[settings]\n[[socket]]\nnumber = 5\n", "j.toml: socket[0].number: expected an integer from 1 to 4"},
        {"[settings]\n[[socket]]\nnumber = 1\nbad_blocks = [1024]\n",
         "j.toml: socket[0].bad_blocks: expected an integer from 0 to 1023"},
        {"[settings]\n[[socket]]\nnumber = 1\nfaults = [{ kind = \"melt\", block = 1 }]\n",
         "j.toml: socket[0].faults[0].kind: expected \"program-fail\", \"erase-fail\", \"bitflip\", "
         "\"stuck-busy\" or \"mark-change\""},
        {"[settings]\n[run]\noperations = [\"format\"]\n",
         "j.toml: run.operations: expected operations among \"power-up\", \"id-check\", \"erase\", "
         "\"blank-check\", \"program\", \"verify\", \"read\", \"power-down\""},
        {"[settings]\n[image]\nsize = \"1TiB\"\n",
         "j.toml: image.size: expected a size such as 4096, \"64KiB\" or \"128MiB\""},
        {"[settings]\n[image]\nsize = \"256MiB\"\n",
         "j.toml: image.size: expected at most the device's size with spare areas, 142606336 bytes"},
        {"[settings]\nx = 1.5\n", "j.toml: settings.\"x\": expected an integer, a string or an array of bytes"},
        {"[settings]\n[devic]\n", "j.toml: devic: expected one of the keys controller, device, socket, image, settings, run"},
    };
    for (const auto& c : cases) {
        try {
            ParseJob(c.text, "j.toml");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const JobError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(JobFile, SyntaxErrorGivesTheLine)
{
    try {
        ParseJob("[settings]\n\"a\" = = 1\n", "j.toml");
        FAIL();
    } catch (const JobError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("j.toml: line 2: expected valid TOML", 0), 0u) << e.what();
    }
}

}  // namespace
