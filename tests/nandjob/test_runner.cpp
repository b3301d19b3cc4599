// Jobs run in-process on the simulated programmer: the examples, the
// host's answers to socket failures, the checks that keep a job from
// passing what it did not do, and the program's JSON and dump.
#include "nandjob/image.h"
#include "nandjob/runner.h"

#include "bbm/registry.h"
#include "bbm/schemes/direct/BBMgr_Skip.h"
#include "full_image_job.h"
#include "run_nandjob.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include "event_log.h"

using testsupport::LoggedContaining;

using namespace nandjob;

namespace {

nandjob_test::Output Nandjob(const std::string& args)
{
    return nandjob_test::RunNandjob(NANDJOB_EXE, args, "/dev/null");
}

std::filesystem::path TempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
}

JobSpec Example(const char* name)
{
    return LoadJob(std::string(EXAMPLES_DIR) + "/" + name);
}

const OperationReport* Op(const JobReport& r, const std::string& name)
{
    for (const OperationReport& o : r.operations)
        if (o.name == name)
            return &o;
    return nullptr;
}

std::string OpList(const JobReport& r)
{
    std::string s;
    for (const OperationReport& o : r.operations)
        s += (s.empty() ? "" : " ") + o.name + "=" + StatusName(o.status);
    return s;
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
    EXPECT_TRUE(LoggedContaining(r.event_log, "Bad blocking scheme = Skip Bad Blocks"));
    ASSERT_NE(Op(r, "read"), nullptr);
    EXPECT_EQ(Op(r, "read")->note, "sockets 1, 2, 3, 4 read back the image");
    EXPECT_EQ(OpList(r), "initialize=pass power-up=pass id-check=pass erase=pass blank-check=pass program=pass "
                         "verify=pass read=pass power-down=pass");

    // Socket 1's logical block 3 went to physical block 4; its factory bad
    // block reads as the factory left it, 0x00 throughout.
    const std::vector<std::uint8_t> page = runner.programmer().ReadPage(4 - 1, 4, 0);
    EXPECT_EQ(page[3], 3);  // the counter tag of block 3
    const std::vector<std::uint8_t> bad = runner.programmer().ReadPage(4 - 1, 3, 63);
    EXPECT_TRUE(std::all_of(bad.begin(), bad.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(runner.alloc().clean());
    EXPECT_EQ(runner.objects_left(), 0u);
}

// The example job of each scheme family runs as shipped: every socket
// passes, and the module reads every setting the job gives.
class FamilyExample : public ::testing::TestWithParam<const char*> {};

TEST_P(FamilyExample, PassesAsShipped)
{
    const JobReport r = RunJob(Example(GetParam()));
    EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
    EXPECT_EQ(r.warnings, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Examples, FamilyExample,
                         ::testing::Values("partition-qualcomm.toml", "partition-table-bbt.toml", "gbbm2-pia.toml",
                                           "gbbm22-smd.toml", "direct-pantech.toml", "skip-sg-bbt.toml",
                                           "skip-phoenix.toml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A failed socket leaves the job: it is not verified again, the others go on.
TEST(Examples, ProgramFailDropsOneSocket)
{
    JobReport r = RunJob(Example("program-fail.toml"));
    EXPECT_EQ(r.ExitCode(), 1);
    const SocketReport& s2 = r.sockets[1];
    EXPECT_EQ(s2.result, SocketReport::Result::Fail) << FormatText(r);
    ASSERT_EQ(s2.failures.size(), 1u) << FormatText(r);
    EXPECT_EQ(s2.failures[0].operation, "PROGRAM");
    // The CPU path reads a page's program status before the next page and
    // reports it under that page's address; the report names the page
    // that failed.
    EXPECT_EQ(s2.failures[0].address, (12u << 12) | 4);
    EXPECT_EQ(s2.failures[0].block, 12u);
    EXPECT_EQ(s2.failures[0].page, 3u);
    for (int i : {0, 2, 3})
        EXPECT_EQ(r.sockets[i].result, SocketReport::Result::Pass) << FormatText(r);
    EXPECT_EQ(Op(r, "program")->failed_sockets, std::vector<int>{2});
    EXPECT_EQ(Op(r, "verify")->status, OperationReport::Status::Pass);
}

// A socket that never gets ready fails once and is out; the job stays short.
TEST(Runner, StuckBusySocketFailsOnceAndTheOthersGoOn)
{
    JobSpec job = Example("program-fail.toml");
    job.sockets[1].faults.clear();
    FaultSpec stuck;
    stuck.kind = FaultSpec::Kind::StuckBusy;
    stuck.any_block = true;
    job.sockets[2].faults = {stuck};
    JobReport r = RunJob(job);
    EXPECT_EQ(r.ExitCode(), 1);
    EXPECT_EQ(r.sockets[2].result, SocketReport::Result::Fail);
    EXPECT_LE(r.sockets[2].failures.size(), 2u) << FormatText(r);
    for (int i : {0, 1, 3})
        EXPECT_EQ(r.sockets[i].result, SocketReport::Result::Pass) << FormatText(r);
    EXPECT_LT(r.timing.device_us, 60'000'000u);
}

// With on_failure = "stop" the job ends at the failure, lists what it left
// out, and still powers the devices down.
TEST(Runner, StopOnFailureSkipsTheRestButPowersDown)
{
    JobSpec job = Example("program-fail.toml");
    job.stop_on_failure = true;
    JobReport r = RunJob(job);
    EXPECT_EQ(r.ExitCode(), 1);
    EXPECT_EQ(r.sockets[1].result, SocketReport::Result::Fail);
    EXPECT_EQ(OpList(r), "initialize=pass power-up=pass erase=pass program=fail verify=skipped power-down=pass")
        << FormatText(r);
    EXPECT_EQ(Op(r, "verify")->note, "the job stopped at program");

    // A job that lists no power-down gets one.
    job = Example("program-fail.toml");
    job.operations = {Operation::PowerUp};
    r = RunJob(job);
    EXPECT_EQ(OpList(r), "initialize=pass power-up=pass power-down=pass");
    EXPECT_NE(r.operations.back().note.find("never left powered"), std::string::npos);
}

// A read back unlike the image fails that socket.
TEST(Runner, ReadBackThatDiffersFailsTheSocket)
{
    JobSpec job = Example("program-fail.toml");
    job.sockets[1].faults.clear();
    FaultSpec flip;
    flip.kind = FaultSpec::Kind::BitFlip;
    flip.block = 2;
    flip.page = 1;
    flip.byte = 100;
    flip.any_page = false;
    job.sockets[2].faults = {flip};
    job.operations = {Operation::PowerUp, Operation::Erase, Operation::Program, Operation::Read, Operation::PowerDown};
    JobReport r = RunJob(job);
    EXPECT_EQ(r.ExitCode(), 1) << FormatText(r);
    ASSERT_EQ(r.sockets[2].failures.size(), 1u) << FormatText(r);
    const FailureRecord& f = r.sockets[2].failures[0];
    EXPECT_EQ(f.operation, "READ-BACK");
    EXPECT_EQ(f.device_block, 2u);
    EXPECT_EQ(f.page, 1u);
    EXPECT_EQ(f.byte, 100u);
    for (int i : {0, 1, 3})
        EXPECT_EQ(r.sockets[i].result, SocketReport::Result::Pass) << FormatText(r);
    EXPECT_EQ(Op(r, "read")->status, OperationReport::Status::Fail);
}

// A read is judged by what the module programmed: blocks the scheme
// switches off read back erased, as programmed, and pass; image data in
// one is not on the device, which the read's note shows (the pages unlike
// the image), and an erased image block there is not even that.
TEST(Runner, ReadBackNotesSwitchedOffBlocksThatHoldData)
{
    std::string settings = "\"Bad block handling type\" = 26\n";
    for (int n = 1; n <= 16; ++n) {
        const std::string p = "\"QMP Partition " + std::to_string(n) + " ";
        settings += p + "Start\" = " + (n == 1 ? "0" : "0xFFFFFFFF") + "\n";
        settings += p + "End\" = " + (n == 1 ? "9" : "0xFFFFFFFF") + "\n";
        settings += p + "Length\" = " + (n == 1 ? "5" : "0") + "\n";
    }
    for (bool data_in_gap : {false, true}) {
        std::vector<std::uint8_t> image(std::size_t(10 * DeviceSpec::block_bytes()), 0xFF);
        for (std::uint32_t b = 0; b < (data_in_gap ? 8u : 5u); ++b)
            std::fill_n(image.begin() + std::ptrdiff_t(b * DeviceSpec::block_bytes()), DeviceSpec::main_bytes,
                        std::uint8_t(0x10 + b));
        const auto file = TempPath("nandjob_gap.bin");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        JobSpec job =
            ParseJob("[[socket]]\nnumber = 1\nbad_blocks = [2]\n[settings]\n" + settings + "[image]\nfile = \"" +
                         file.string() + "\"\n[run]\noperations = [\"power-up\", \"erase\", \"program\", \"read\"]\n",
                     "gap.toml");
        Runner runner(job);
        std::filesystem::remove(file);
        const JobReport r = runner.Run();
        SCOPED_TRACE(data_in_gap ? "data in the gap" : "gap erased");
        EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
        ASSERT_NE(Op(r, "read"), nullptr);
        std::string gap;
        for (int socket = 1; socket <= 4; ++socket)
            gap += (socket > 1 ? "; socket " : "socket ") + std::to_string(socket) +
                   " reads back 3 pages unlike the image, the first block 5 page 0 at byte 0";
        EXPECT_EQ(Op(r, "read")->note, data_in_gap ? gap : "sockets 1, 2, 3, 4 read back the image");
    }
}

// Image data the scheme would not program fails the job, naming the block;
// erased blocks past the scheme's area are no data.
TEST(Runner, ImagePastTheProgramAreaFailsTheJob)
{
    // "Skip Bad Blocks" programs 1024 - 20 blocks.
    JobSpec job = ParseJob("[settings]\n\"Bad block handling type\" = 1\n[image]\nsize = " +
                               std::to_string(1010 * DeviceSpec::block_bytes()) +
                               "\n[run]\noperations = [\"power-up\", \"verify\", \"power-down\"]\n",
                           "past.toml");
    JobReport r = RunJob(job);
    EXPECT_EQ(r.ExitCode(), 1);
    ASSERT_NE(Op(r, "verify"), nullptr);
    EXPECT_EQ(Op(r, "verify")->status, OperationReport::Status::Skipped);
    EXPECT_EQ(r.setup_error,
              "image block 1004 holds data past the scheme's program area of 1004 blocks (image blocks 0 to 1003; "
              "blocks past it must be erased, all 0xFF)");
    EXPECT_EQ(Op(r, "power-down")->status, OperationReport::Status::Pass);

    // The same size of image, data in block 0 alone, and pages of 0xFF left
    // out by the module: the job passes.
    std::vector<std::uint8_t> image(std::size_t(1024 * DeviceSpec::block_bytes()), 0xFF);
    std::fill_n(image.begin(), DeviceSpec::main_bytes, 0x5A);
    const auto file = TempPath("nandjob_ff_tail.bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    job = ParseJob("[settings]\n\"Bad block handling type\" = 1\n\"Skip Free Pages\" = 1\n[image]\nfile = \"" +
                       file.string() + "\"\n[run]\noperations = [\"power-up\", \"erase\", \"program\"]\n",
                   "tail.toml");
    Runner runner(job);
    std::filesystem::remove(file);
    r = runner.Run();
    EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
    EXPECT_EQ(runner.programmer().ReadPage(0, 0, 0)[0], 0x5A);
}

// Settings the module never read, or read as another type, are warned of.
TEST(Runner, UnreadSettingsAndWrongTypesAreWarned)
{
    JobSpec job = ParseJob(R"([settings]
"Bad block handling type" = 1
"Verify Levle" = 100
"Verify Level" = "100"
[image]
size = 4096
[run]
operations = ["power-up"]
)",
                           "warn.toml");
    JobReport r = RunJob(job);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "setting \"Verify Level\": the module asked for a number and found a string",
                              "setting \"Verify Levle\" was never read by the module",
                          }));
    EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
}

// A set-up refused at one step has not asked for the settings of the steps
// after it: the job's report names those it gave as never read, and the
// settings of the steps before it as read.
TEST(Runner, SettingsAfterARefusedStepAreNeverRead)
{
    struct Case {
        const char* settings;  // beside the scheme
        std::vector<std::string> warnings;  // in the order of the job's settings
    };
    const Case cases[] = {
        {"\"Verify After Programming\" = 2\n\"Check BB Marker In DataFile\" = 1\n\"Verify Level\" = 50\n"
         "\"Disable Super-Boost\" = 1\n",
         {"setting \"Disable Super-Boost\" was never read by the module",
          "setting \"Verify Level\" was never read by the module"}},
        {"\"Verify Level\" = 75\n\"Verify After Programming\" = 1\n\"Skip Free Pages\" = 0\n"
         "\"extra ID: check extra IDs\" = 1\n",
         {"setting \"Skip Free Pages\" was never read by the module",
          "setting \"extra ID: check extra IDs\" was never read by the module"}},
    };
    for (const Case& c : cases) {
        JobSpec job = ParseJob(std::string("[settings]\n\"Bad block handling type\" = 1\n") + c.settings +
                                   "[image]\nsize = 4096\n[run]\noperations = [\"power-up\"]\n",
                               "refused.toml");
        JobReport r = RunJob(job);
        EXPECT_TRUE(r.refused) << c.settings;
        EXPECT_EQ(r.warnings, c.warnings) << c.settings;
    }
}

// A test-only scheme that flips a byte of the image page it hands out for
// block 0 page 0: the host's image itself, not a copy.
class BBMgr_ImageWriter : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override
    {
        BBMgr_Skip::PageDataGet(block, page, mode, data, window);
        if (block == 0 && page == 0 && mode == DATA_MODE_ALL_DUTS && data[0])
            data[0][5] ^= 1;
    }
};

BBM_REGISTER(902, "Image writer test scheme", BBMgr_ImageWriter)

// The module's pages point into the job's image: a scheme that writes into
// it fails the job, although the sockets hold and verify its bytes.
TEST(Runner, ModuleThatWritesIntoTheImageFailsTheJob)
{
    JobSpec job = Example("skip-four-sockets.toml");
    for (SettingSpec& s : job.settings)
        if (s.name == "Bad block handling type")
            s.value = 902u;
    JobReport r = RunJob(job);
    EXPECT_NE(r.ExitCode(), 0) << FormatText(r);
    ASSERT_NE(Op(r, "program"), nullptr);
    EXPECT_EQ(Op(r, "program")->error, "the module wrote into the job's image");
}

// A byte-array setting the host keeps in a field of fixed size reaches the
// module as that field: a short signature padded with 0xFF (the line shows
// its byte 30), a long one cut, and the report says so.
TEST(Runner, FixedSizeByteArraySettingIsDeliveredAsItsField)
{
    struct Case {
        int given;
        const char* line;
        const char* warning;
    };
    for (const Case c : {
             Case{4, "BBMgr_CHIP_ID Signature found blk#: 50  a0 a1 a2...ff",
                  "setting \"SIGNATURE\" holds 4 bytes; the host fills its 32-byte field up with 0xFF"},
             Case{32, "BBMgr_CHIP_ID Signature found blk#: 50  a0 a1 a2...be", nullptr},
             Case{33, "BBMgr_CHIP_ID Signature found blk#: 50  a0 a1 a2...be",
                  "setting \"SIGNATURE\" holds 33 bytes; its field holds 32: the host delivers the first 32"},
         }) {
        SCOPED_TRACE(c.given);
        std::string text = "[settings]\n\"Bad block handling type\" = 281\n\"ChipID-Sector\" = 50\n\"SIGNATURE\" = [";
        for (int i = 0; i < c.given; ++i)
            text += (i ? ", " : "") + std::to_string(0xA0 + i);
        text += "]\n";
        for (int n = 1; n <= 16; ++n) {
            const std::string base = "\"QMP Partition " + std::to_string(n);
            text += base + " Start\" = " + (n == 1 ? "0" : "0xFFFFFFFF") + "\n";
            text += base + " End\" = " + (n == 1 ? "99" : "0xFFFFFFFF") + "\n";
            text += base + " Length\" = " + (n == 1 ? "10" : "0") + "\n";
        }
        text += "[image]\nsize = 4096\n[run]\noperations = [\"power-up\"]\n";
        JobReport r = RunJob(ParseJob(text, "signature.toml"));
        EXPECT_TRUE(LoggedContaining(r.event_log, c.line)) << FormatText(r);
        EXPECT_EQ(r.warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
    }
}

// Each job loads the module afresh: a setting that switched Super-Boost
// off for one job does not carry over to the next job run in the process.
TEST(Runner, EachJobLoadsTheModuleAfresh)
{
    const std::string text = R"([controller]
kind = "nand-sb"
[image]
size = 4096
[run]
operations = ["power-up"]
[settings]
"Bad block handling type" = 1
)";
    const char* sb = "WARNNING: Super-Boost";
    JobReport off = RunJob(ParseJob(text + "\"Disable Super-Boost\" = 1\n", "off.toml"));
    EXPECT_FALSE(LoggedContaining(off.event_log, sb)) << FormatText(off);
    JobReport on = RunJob(ParseJob(text, "on.toml"));
    EXPECT_TRUE(LoggedContaining(on.event_log, sb)) << FormatText(on);
}

// The host lends a work space by default; [host] work_space = 0 shows a
// scheme's refusal.
TEST(Runner, WorkSpaceServesTheSchemesThatBorrowOne)
{
    const std::string text = "[settings]\n\"Bad block handling type\" = 227\n\"Hardware ECC\" = 0\n[image]\nsize = "
                             "4096\n[run]\noperations = [\"power-up\"]\n";
    JobReport r = RunJob(ParseJob(text, "ws.toml"));
    EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
    r = RunJob(ParseJob(text + "[host]\nwork_space = 0\n", "ws.toml"));
    EXPECT_EQ(r.ExitCode(), 2);  // refused at initialize
    ASSERT_FALSE(r.operations.empty());
    EXPECT_NE(r.operations[0].error.find("545 "), std::string::npos) << FormatText(r);
    EXPECT_NE(r.operations[0].error.find("Work Space"), std::string::npos) << FormatText(r);
}

// Each factory-mark style is what the socket's bad block reads.
TEST(Runner, FactoryMarkStyles)
{
    const struct {
        const char* style;
        std::uint8_t page0_main, page0_spare1, page1_spare_end, page2_main;
    } cases[] = {
        {"datasheet", 0xFF, 0xFF, 0xFF, 0xFF},
        {"spare", 0xFF, 0x00, 0x00, 0xFF},
        {"block", 0x00, 0x00, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        JobSpec job = ParseJob(std::string("[settings]\n\"Bad block handling type\" = 1\n[[socket]]\nnumber = "
                                           "2\nbad_blocks = [7]\nmark_style = \"") +
                                   c.style + "\"\n[image]\nsize = 4096\n[run]\noperations = [\"power-up\"]\n",
                               "marks.toml");
        Runner runner(job);
        JobReport r = runner.Run();
        SCOPED_TRACE(c.style);
        EXPECT_EQ(r.sockets[1].bad_blocks, std::vector<std::uint32_t>{7});
        const sim::Programmer& p = runner.programmer();
        const auto page0 = p.ReadPage(2, 7, 0), page1 = p.ReadPage(2, 7, 1), page2 = p.ReadPage(2, 7, 2);
        EXPECT_EQ(page0[2048], 0x00);  // the mark itself
        EXPECT_EQ(page1[2048], 0x00);
        EXPECT_EQ(page0[0], c.page0_main);
        EXPECT_EQ(page0[2049], c.page0_spare1);
        EXPECT_EQ(page1[2175], c.page1_spare_end);
        EXPECT_EQ(page2[100], c.page2_main);
    }
}

// A main-area-only image gets erased spare areas.
TEST(Runner, MainAreaOnlyImage)
{
    std::vector<std::uint8_t> mains(2 * 64 * 2048);
    for (std::size_t i = 0; i < mains.size(); ++i)
        mains[i] = std::uint8_t(i * 7 + i / 2048);
    const auto file = TempPath("nandjob_mains.bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(mains.data()), std::streamsize(mains.size()));
    JobSpec job =
        ParseJob("[settings]\n\"Bad block handling type\" = 1\n[image]\nspare = false\nfile = \"" + file.string() +
                     "\"\n[run]\noperations = [\"power-up\", \"erase\", \"program\", "
                     "\"verify\", \"read\"]\n",
                 "mains.toml");
    Runner runner(job);
    std::filesystem::remove(file);
    JobReport r = runner.Run();
    EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
    for (std::uint32_t page : {0u, 64u + 63}) {
        const auto dev = runner.programmer().ReadPage(0, page / 64, page % 64);
        EXPECT_TRUE(std::equal(dev.begin(), dev.begin() + 2048, mains.begin() + page * 2048)) << page;
        EXPECT_TRUE(std::all_of(dev.begin() + 2048, dev.end(), [](std::uint8_t b) { return b == 0xFF; })) << page;
    }
}

// Progress moves block by block in every operation that walks blocks.
TEST(Runner, ProgressPerBlock)
{
    JobSpec job = ParseJob("[controller]\nkind = \"accelerated\"\n[settings]\n\"Bad block handling type\" = 1\n"
                           "[image]\nsize = " +
                               std::to_string(16 * DeviceSpec::block_bytes()) +
                               "\n[run]\noperations = [\"power-up\", \"erase\", \"program\", \"verify\"]\n",
                           "progress.toml");
    RunOptions options;
    std::map<std::string, std::vector<std::uint64_t>> seen;
    std::map<std::string, std::uint64_t> totals;
    options.progress = [&](const char* op, std::uint64_t done, std::uint64_t total) {
        seen[op].push_back(done);
        totals[op] = total;
    };
    JobReport r = RunJob(job, options);
    ASSERT_EQ(r.ExitCode(), 0) << FormatText(r);
    EXPECT_EQ(totals["erase"], 1024u);
    EXPECT_EQ(totals["program"], 16u);
    for (const char* op : {"erase", "program", "verify"}) {
        std::vector<std::uint64_t> done = seen[op];
        done.erase(std::unique(done.begin(), done.end()), done.end());
        ASSERT_FALSE(done.empty()) << op;
        EXPECT_EQ(done.front(), 0u) << op;
        EXPECT_EQ(done.back(), totals[op]) << op;
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end())) << op;
        // Every block is its own step, not a window of 64.
        EXPECT_GE(done.size(), totals[op] / 2) << op;
    }
}

TEST(Program, JsonAndDumpOfAJob)
{
    const auto job = TempPath("nandjob_small.toml");
    std::ofstream(job) << R"(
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
)";
    const auto dir = TempPath("nandjob_dump");
    std::filesystem::remove_all(dir);
    nandjob_test::Output o = Nandjob(job.string() + " --json --dump " + dir.string());
    EXPECT_EQ(o.code, 0) << o.out;
    nlohmann::json j = nlohmann::json::parse(o.out);
    EXPECT_EQ(j["result"], "pass");
    EXPECT_EQ(j["scheme"]["id"], 1);
    EXPECT_EQ(j["scheme"]["name"], "Skip Bad Blocks");
    EXPECT_EQ(j["controller"], "accelerated");
    ASSERT_EQ(j["sockets"].size(), 4u);
    EXPECT_EQ(j["sockets"][1]["result"], "pass");
    EXPECT_EQ(j["sockets"][1]["bad_blocks"], nlohmann::json({1}));
    EXPECT_EQ(j["sockets"][3]["result"], "empty");
    ASSERT_EQ(j["operations"].size(), 6u);
    for (const auto& op : j["operations"])
        EXPECT_EQ(op["result"], "pass") << op["name"];
    EXPECT_GT(j["timing"]["device_us"].get<std::uint64_t>(), 0u);

    // Every populated socket's raw device: main then spare of every page.
    EXPECT_EQ(std::filesystem::file_size(dir / "socket1.bin"), 1024ull * 64 * 2176);
    EXPECT_FALSE(std::filesystem::exists(dir / "socket4.bin"));
    std::ifstream s2(dir / "socket2.bin", std::ios::binary);
    std::vector<char> block1(64 * 2176);
    s2.seekg(64 * 2176);
    s2.read(block1.data(), std::streamsize(block1.size()));
    // The factory bad block as the factory left it: nothing written there.
    EXPECT_TRUE(std::all_of(block1.begin(), block1.end(), [](char b) { return b == 0; }));
    std::filesystem::remove_all(dir);
    std::filesystem::remove(job);
}

}  // namespace

namespace {

// A full 128 MiB image programmed and verified on four sockets on the
// production path.  Its host time is bench_job's to measure, not the
// suite's.
TEST(Runner, FullImageOnFourSocketsPasses)
{
    JobSpec job = ParseJob(jobbench::kFullImageJob, "full.toml");
    JobReport r = RunJob(job);
    EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
}

}  // namespace
