#include "nandjob/image.h"
#include "nandjob/report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace nandjob;

namespace {

JobReport TwoSocketReport()
{
    JobReport r;
    for (int s = 1; s <= 4; ++s) {
        r.sockets[s - 1].socket = s;
        r.sockets[s - 1].dut = 5 - s;
    }
    r.sockets[1].result = SocketReport::Result::Fail;
    r.sockets[1].failures.push_back({"PROGRAM", 12, 3, 49155, 0});
    r.sockets[1].bad_blocks = {5, 77};
    r.sockets[3].populated = false;
    r.sockets[3].result = SocketReport::Result::Empty;
    r.operations.push_back({"program", 0, "", ""});
    r.event_log = {"Bad blocking scheme = Skip Bad Blocks"};
    r.timing.device_us = 1500000;
    r.timing.bus_cycles.command = 7;
    return r;
}

TEST(Report, JsonCarriesEverySocketAndTheTiming)
{
    nlohmann::json j = nlohmann::json::parse(FormatJson(TwoSocketReport()));
    ASSERT_EQ(j["sockets"].size(), 4u);
    const auto& s2 = j["sockets"][1];
    EXPECT_EQ(s2["socket"], 2);
    EXPECT_EQ(s2["dut"], 3);
    EXPECT_EQ(s2["result"], "fail");
    EXPECT_EQ(s2["failures"][0]["operation"], "PROGRAM");
    EXPECT_EQ(s2["failures"][0]["address"], 49155);
    EXPECT_EQ(s2["bad_blocks"], nlohmann::json({5, 77}));
    EXPECT_EQ(j["sockets"][3]["result"], "empty");
    EXPECT_EQ(j["sockets"][3]["populated"], false);
    EXPECT_EQ(j["operations"][0]["name"], "program");
    EXPECT_EQ(j["event_log"][0], "Bad blocking scheme = Skip Bad Blocks");
    EXPECT_EQ(j["timing"]["device_us"], 1500000);
    EXPECT_EQ(j["timing"]["bus_cycles"]["command"], 7);
    EXPECT_TRUE(j["timing"]["bus_cycles"].contains("status_poll"));
}

TEST(Report, TextHasOneLinePerSocket)
{
    const std::string t = FormatText(TwoSocketReport());
    EXPECT_NE(t.find("Socket 1 (DUT 4): pass; bad blocks: none\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Socket 2 (DUT 3): fail; bad blocks: 5, 77; 1 failure: PROGRAM block 12 page 3 "
                     "(address 0x0000C003, data 0x0000)\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("Socket 4 (DUT 1): empty\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Timing: 1.500000 s of device time"), std::string::npos) << t;
}

TEST(Report, ExitCodeFollowsTheSockets)
{
    JobReport r = TwoSocketReport();
    EXPECT_EQ(r.ExitCode(), 1);
    r.sockets[1].result = SocketReport::Result::Pass;
    EXPECT_EQ(r.ExitCode(), 0);  // an empty socket does not fail the job
}

TEST(Image, PatternsFillTheMainAreaAndPadToWholeBlocks)
{
    JobSpec job = ParseJob("[image]\npattern = \"counter\"\nsize = 5000\n[settings]\n", "j.toml");
    std::vector<std::uint8_t> im = BuildImage(job);
    const std::uint64_t block_bytes = 64 * 2176;
    ASSERT_EQ(im.size(), block_bytes);  // one whole block
    // Page 1 of block 0 starts at 2176 and carries its tag.
    EXPECT_EQ(im[2176 + 7], 1);
    EXPECT_EQ(im[2176 + 100], CounterByte(0, 1, 100));
    EXPECT_EQ(im[2048], 0xFF);  // spare area erased: no bad-block mark in the image
    EXPECT_EQ(im[5000], 0xFF);  // padding

    JobSpec r1 = ParseJob("[image]\npattern = \"random\"\nseed = 1\nsize = \"1MiB\"\n[settings]\n", "j.toml");
    JobSpec r2 = r1;
    r2.image.seed = 2;
    std::vector<std::uint8_t> a = BuildImage(r1), b = BuildImage(r2);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, BuildImage(r1));

    // By default the image is as large as the device's main area, padded.
    JobSpec ff = ParseJob("[image]\npattern = \"ff\"\n[settings]\n", "j.toml");
    EXPECT_EQ(BuildImage(ff).size(), (128u << 20) / block_bytes * block_bytes + block_bytes);
}

}  // namespace
