/*
 * Checks the report formatters and the image builder without running a job. TwoSocketReport
 * assembles one failed job by hand, with Failure supplying its failure record, and the JSON, text
 * and exit-code tests each take a fresh copy, so one test can change it without affecting another.
 * The image test parses small TOML jobs from strings and checks the bytes BuildImage returns at
 * chosen offsets.
 */
#include "nandjob/image.h"
#include "nandjob/report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace nandjob;

namespace {

// Splits the address with 4096 pages to a block: 49156 is 12 * 4096 + 4, so block 12, page 4.
// Block and page are filled in for every operation, even where the address is not one; is_address
// tells the two apart.
FailureRecord Failure(const char* op, std::uint32_t address, std::uint16_t data)
{
    FailureRecord f;
    f.operation = op;
    f.address = address;
    f.data = data;
    // The std::string conversion makes this compare text; two const char* would compare as
    // pointers.
    f.is_address = std::string(op) == "PROGRAM" || std::string(op) == "VERIFY";
    f.block = address >> 12;
    f.page = address & 0xFFF;
    return f;
}

JobReport TwoSocketReport()
{
    JobReport r;
    r.scheme_id = 1;
    r.scheme_name = "Skip Bad Blocks";
    r.controller = "standard";
    for (int s = 1; s <= 4; ++s) {
        r.sockets[s - 1].socket = s;
        // DUT numbers run opposite to socket numbers: socket 1 is DUT 4 and socket 4 is DUT 1. A
        // formatter that mixed them up would show in the expected lines.
        r.sockets[s - 1].dut = 5 - s;
    }
    // Index 1 is socket 2. Sockets 1 and 3 keep the default result, which the text test expects to
    // read as a pass.
    r.sockets[1].result = SocketReport::Result::Fail;
    r.sockets[1].failures.push_back(Failure("PROGRAM", 49156, 0xC0));
    r.sockets[1].bad_blocks = {5, 77};
    r.sockets[3].populated = false;
    r.sockets[3].result = SocketReport::Result::Empty;
    OperationReport id, program, verify;
    id.name = "id-check";
    // The status stays at its default, so the JSON must show both "pass" and the module's answer
    // of 1.
    id.result = 1;
    program.name = "program";
    program.status = OperationReport::Status::Fail;
    program.failed_sockets = {2};
    verify.name = "verify";
    verify.status = OperationReport::Status::Skipped;
    verify.result = -1;
    verify.note = "the job stopped at program";
    r.operations = {id, program, verify};
    r.warnings = {"setting \"Verify Levle\" was never read by the module"};
    r.event_log = {"Bad blocking scheme = Skip Bad Blocks"};
    r.timing.device_us = 1500000;
    r.timing.bus_cycles.command = 7;
    return r;
}

TEST(Report, JsonCarriesTheResultSchemeSocketsAndOperations)
{
    nlohmann::json j = nlohmann::json::parse(FormatJson(TwoSocketReport()));
    EXPECT_EQ(j["result"], "fail");
    EXPECT_EQ(j["scheme"]["id"], 1);
    EXPECT_EQ(j["scheme"]["name"], "Skip Bad Blocks");
    EXPECT_EQ(j["controller"], "standard");
    ASSERT_EQ(j["sockets"].size(), 4u);
    const auto& s2 = j["sockets"][1];
    EXPECT_EQ(s2["socket"], 2);
    EXPECT_EQ(s2["dut"], 3);
    EXPECT_EQ(s2["result"], "fail");
    EXPECT_EQ(s2["failures"][0]["operation"], "PROGRAM");
    EXPECT_EQ(s2["failures"][0]["address"], 49156);
    EXPECT_EQ(s2["failures"][0]["block"], 12);
    EXPECT_EQ(s2["bad_blocks"], nlohmann::json({5, 77}));
    EXPECT_EQ(j["sockets"][3]["result"], "empty");
    EXPECT_EQ(j["sockets"][3]["populated"], false);
    EXPECT_EQ(j["operations"][0]["result"], "pass");
    EXPECT_EQ(j["operations"][0]["answer"], 1);
    EXPECT_EQ(j["operations"][1]["result"], "fail");
    EXPECT_EQ(j["operations"][1]["failed_sockets"], nlohmann::json({2}));
    EXPECT_EQ(j["operations"][2]["result"], "skipped");
    EXPECT_EQ(j["warnings"].size(), 1u);
    EXPECT_EQ(j["event_log"][0], "Bad blocking scheme = Skip Bad Blocks");
    EXPECT_EQ(j["timing"]["device_us"], 1500000);
    EXPECT_EQ(j["timing"]["bus_cycles"]["command"], 7);
}

TEST(Report, TextReadsAsTheJobWent)
{
    const std::string t = FormatText(TwoSocketReport());
    // Each fragment is searched for on its own, so their order is not checked. A trailing newline
    // pins the end of a line; the timing fragment has none and lets more text follow.
    for (const char* line : {
             "Scheme 1 \"Skip Bad Blocks\" on the standard controller\n",
             "Socket 1 (DUT 4): pass; bad blocks: none\n",
             "Socket 2 (DUT 3): fail; bad blocks: 5, 77; 1 failure: PROGRAM block 12 page 4 "
             "(address 0x0000C004, data 0x00C0)\n",
             "Socket 4 (DUT 1): empty\n",
             "  id-check: pass\n",
             "  program: fail: socket 2 failed\n",
             "  verify: skipped (the job stopped at program)\n",
             "Warnings:\n  setting \"Verify Levle\" was never read by the module\n",
             "Timing: 1.500000 s of device time",
             "Result: fail (socket 2)\n",
         })
        EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
    // The numbering is explained once.
    EXPECT_EQ(t.find("Numbering:"), t.rfind("Numbering:"));
    EXPECT_NE(t.find("Event log:\n  Bad blocking scheme"), std::string::npos);

    JobReport r = TwoSocketReport();
    r.sockets[1].failures = {Failure("VERIFY", 0x3005, 0x12)};
    TextOptions quiet;
    quiet.event_log = false;
    const std::string q = FormatText(r, quiet);
    EXPECT_EQ(q.find("Event log:"), std::string::npos);
}

// Only what is a block and page address is shown as one.
TEST(Report, FailuresDecodeOnlyAddresses)
{
    // Built without Failure because a read-back mismatch is located by block, page and byte, with
    // no packed address to split.
    FailureRecord back;
    back.operation = "READ-BACK";
    back.block = 3;
    back.page = 1;
    back.byte = 100;
    const struct {
        FailureRecord f;
        const char* text;
    } cases[] = {
        {Failure("VERIFY", (7u << 12) | 9, 0x5A), "VERIFY block 7 page 9 (address 0x00007009, data 0x005A)"},
        {Failure("ID_CHECK", 0, 0x98), "ID_CHECK maker ID byte (expected 0x98)"},
        {Failure("ID_CHECK", 1, 0xF1), "ID_CHECK device ID byte (expected 0xF1)"},
        {Failure("ID_CHECK", 0xED01, 0x15), "ID_CHECK extra ID byte 2 (expected 0x15)"},
        {Failure("READ", 3, 0x4444), "READ (value 0x00000003, data 0x4444)"},
        {Failure("READ", 0, 0), "READ (value 0x00000000, data 0x0000)"},
        {back, "READ-BACK block 3 page 1 differs from what was programmed at byte 100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureText(c.f), c.text);
}

TEST(Report, ExitCodeFollowsTheSockets)
{
    JobReport r = TwoSocketReport();
    EXPECT_EQ(r.ExitCode(), 1);
    // The program operation in this report is still marked failed, so the 0 below shows that the
    // exit code does not come from operation statuses.
    r.sockets[1].result = SocketReport::Result::Pass;
    EXPECT_EQ(r.ExitCode(), 0);  // an empty socket does not fail the job
    r.setup_failed = true;
    EXPECT_EQ(r.ExitCode(), 1);
}

TEST(Image, PatternsFillTheMainAreaAndPadToWholeBlocks)
{
    // 5000 bytes cover pages 0 and 1 (4352 bytes) and 648 bytes of page 2. Offset 5000 thus lies
    // in page 2's main area, where 0xFF can only be padding, not spare.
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

    // Main areas only: the size counts main bytes, 2 MiB are 16 whole blocks.
    JobSpec main = ParseJob("[image]\nspare = false\nsize = \"2MiB\"\n[settings]\n", "j.toml");
    im = BuildImage(main);
    ASSERT_EQ(im.size(), 16 * block_bytes);
    // The length alone would not prove that main bytes were counted: 2 MiB at 139264 bytes a block
    // also rounds up to 16 blocks. Counted that way, the data would end within the first pages of
    // block 15, so the counter in its last page settles it.
    EXPECT_EQ(im[15 * block_bytes + 63 * 2176 + 2047], CounterByte(15, 63, 2047));
    EXPECT_EQ(im[15 * block_bytes + 63 * 2176 + 2048], 0xFF);

    // By default the image is as large as the device's main area, padded.
    JobSpec ff = ParseJob("[image]\npattern = \"ff\"\n[settings]\n", "j.toml");
    // Rounds up by adding a block, which is right only because the division leaves a remainder:
    // 134217728 / 139264 gives 963 whole blocks, so 964 are expected.
    EXPECT_EQ(BuildImage(ff).size(), (128u << 20) / block_bytes * block_bytes + block_bytes);
}

}  // namespace
