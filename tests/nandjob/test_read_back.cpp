// The read operation's judgement: each socket's read back against what the
// module programmed on that socket, as the socket's device shifts it out.
// A right device passes under every scheme, also where the scheme's own
// pages or the pages it leaves out stand where the image's would; one
// flipped bit in any page the module reads fails that socket alone.
#include "nandjob/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace nandjob;

namespace {

constexpr std::uint32_t kImageBlocks = 30;

// A plain job as a user writes one: four sockets, factory bad blocks on
// three of them, a counter image of 30 blocks, and the scheme's settings.
// Socket 3 (no bad blocks) gets the faults given.
std::string JobText(std::uint32_t scheme, const std::string& settings, const std::string& socket3_faults,
                    const std::string& operations)
{
    return "[controller]\nkind = \"nand-sb\"\n"
           "[[socket]]\nnumber = 1\nbad_blocks = [3, 17]\n"
           "[[socket]]\nnumber = 2\nbad_blocks = [20]\n"
           "[[socket]]\nnumber = 3\n" +
           socket3_faults +
           "\n[[socket]]\nnumber = 4\nbad_blocks = [5, 6, 9]\n"
           "[image]\npattern = \"counter\"\nsize = " +
           std::to_string(kImageBlocks * DeviceSpec::block_bytes()) +
           "\n[settings]\n\"Bad block handling type\" = " + std::to_string(scheme) + "\n" + settings +
           "[run]\noperations = [" + operations + "]\n";
}

const char* const kWithVerify = R"("power-up", "erase", "program", "verify", "read", "power-down")";
const char* const kReadOnly = R"("power-up", "erase", "program", "read", "power-down")";

const std::map<std::uint32_t, std::string>& Settings()
{
    static const std::map<std::uint32_t, std::string> s = {
        {1, ""},
        {11, "\"Disable Super-Boost\" = 1\n"},
        {98, "\"Disable Super-Boost\" = 1\n"},
        // Boot code in blocks 0-3; the padding blocks 4-7 left erased.
        {163, "\"HiFFS Version\" = 0\n\"BootCode SizeBlock\" = 4\n"},
        // The 12-bit BCH table in page 0 of blocks 1 and 2, their other
        // pages erased; the image skips bad blocks in partition 3.
        {302, "\"MP BBT Totoal Partition:\" = 5\n\"Disable Super-Boost\" = 1\n"
              "\"MP BBT Partition 2 Attribute\" = 0\n\"MP BBT Partition 2 Start\" = 0xFFFFFFFF\n"
              "\"MP BBT Partition 2 End\" = 0\n\"MP BBT Partition 2 Length\" = 0\n"
              "\"MP BBT Partition 3 Attribute\" = 0\n\"MP BBT Partition 3 Start\" = 0\n"
              "\"MP BBT Partition 3 End\" = 40\n\"MP BBT Partition 3 Length\" = 30\n"
              "\"MP BBT Partition 4 Attribute\" = 0\n\"MP BBT Partition 4 Start\" = 40\n"
              "\"MP BBT Partition 4 End\" = 973\n\"MP BBT Partition 4 Length\" = 0\n"},
    };
    return s;
}

const OperationReport* Op(const JobReport& r, const std::string& name)
{
    for (const OperationReport& o : r.operations)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Schemes whose read back differs from the image by design (their own
// pages, pages they leave out): every right device passes its read, and
// the note still counts those pages against the image.
TEST(ReadBack, RightDevicesPassUnderSchemesWithPagesOfTheirOwn)
{
    const struct {
        std::uint32_t scheme;
        std::uint64_t unlike;  // pages of every socket's read back unlike the image
        const char* first;     // the first of them
    } cases[] = {
        {11, 1, "block 0 page 0 at byte 8"},     // its table in page 0
        {98, 4, "block 0 page 2 at byte 0"},     // pages 2-5 of block 0 left erased
        {163, 256, "block 4 page 0 at byte 0"},  // the boot padding left erased
        {302, 128, "block 1 page 0 at byte 0"},  // the table blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme));
        const JobReport r =
            RunJob(ParseJob(JobText(c.scheme, Settings().at(c.scheme), "", kWithVerify), "own-pages.toml"));
        EXPECT_EQ(r.ExitCode(), 0) << FormatText(r);
        for (const SocketReport& s : r.sockets)
            EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket << "\n" << FormatText(r);
        const OperationReport* read = Op(r, "read");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->status, OperationReport::Status::Pass);
        const std::string note = "reads back " + std::to_string(c.unlike) + (c.unlike == 1 ? " page" : " pages") +
                                 " unlike the image, the first " + c.first;
        for (int socket = 1; socket <= 4; ++socket)
            EXPECT_NE(read->note.find("socket " + std::to_string(socket) + " " + note), std::string::npos)
                << read->note;
    }
}

// One flipped bit in a page the module reads fails that socket alone, with
// the device's physical block, page and byte: in an image page (socket 1's
// logical block 3 lies on block 4, past its bad block 3), in a scheme's own
// page and in a page the scheme leaves erased.
TEST(ReadBack, FlippedBitInAnyReadPageFailsItsSocketAlone)
{
    const struct {
        std::uint32_t scheme;
        int socket;
        std::uint32_t block, page, byte;
        const char* what;
    } cases[] = {
        {1, 3, 2, 1, 100, "an image page"},
        {1, 1, 4, 0, 5, "an image page past a bad block"},
        {11, 3, 0, 0, 8, "the scheme's table page"},
        {302, 3, 1, 0, 10, "the scheme's table page"},
        {302, 3, 2, 0, 3, "the scheme's second table page"},
        {163, 3, 5, 3, 7, "a page the scheme leaves erased"},
        {98, 2, 0, 3, 1, "a page the scheme leaves erased"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("scheme ") + std::to_string(c.scheme) + ", " + c.what);
        JobSpec job = ParseJob(JobText(c.scheme, Settings().at(c.scheme), "", kReadOnly), "flip.toml");
        FaultSpec flip;
        flip.kind = FaultSpec::Kind::BitFlip;
        flip.block = c.block;
        flip.page = c.page;
        flip.byte = c.byte;
        flip.bit = 3;
        flip.any_block = flip.any_page = false;
        job.sockets[c.socket - 1].faults = {flip};
        const JobReport r = RunJob(job);
        EXPECT_EQ(r.ExitCode(), 1) << FormatText(r);
        for (const SocketReport& s : r.sockets) {
            if (s.socket != c.socket) {
                EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket << "\n" << FormatText(r);
                continue;
            }
            EXPECT_EQ(s.result, SocketReport::Result::Fail) << FormatText(r);
            ASSERT_EQ(s.failures.size(), 1u) << FormatText(r);
            EXPECT_EQ(FailureText(s.failures[0]),
                      "READ-BACK device block " + std::to_string(c.block) + " page " + std::to_string(c.page) +
                          " differs from what was programmed at byte " + std::to_string(c.byte));
        }
        const OperationReport* read = Op(r, "read");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->status, OperationReport::Status::Fail);
        EXPECT_EQ(read->failed_sockets, std::vector<int>{c.socket});
        EXPECT_NE(read->note.find("socket " + std::to_string(c.socket) +
                                  " reads back 1 page unlike what was programmed there"),
                  std::string::npos)
            << read->note;
    }
}

// Each socket's pass is its own operation in the progress reports; the read
// back is kept only when asked for.
TEST(ReadBack, ProgressNamesEachSocketAndTheCopyIsKeptOnlyWhenAsked)
{
    const JobSpec job = ParseJob(JobText(1, "", "", kReadOnly), "progress.toml");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        RunOptions options;
        options.keep_read_back = keep;
        std::vector<std::string> ops;
        options.progress = [&](const char* op, std::uint64_t, std::uint64_t) {
            if (ops.empty() || ops.back() != op)
                ops.emplace_back(op);
        };
        Runner runner(job, options);
        const JobReport r = runner.Run();
        ASSERT_EQ(r.ExitCode(), 0) << FormatText(r);
        std::vector<std::string> reads;
        std::copy_if(ops.begin(), ops.end(), std::back_inserter(reads),
                     [](const std::string& op) { return op.rfind("read socket", 0) == 0; });
        EXPECT_EQ(reads,
                  (std::vector<std::string>{"read socket 1", "read socket 2", "read socket 3", "read socket 4"}));
        for (int socket = 1; socket <= 4; ++socket) {
            const std::vector<std::uint8_t>& back = runner.read_back(socket);
            if (!keep) {
                EXPECT_TRUE(back.empty());
                continue;
            }
            ASSERT_EQ(back.size(), runner.image().size());
            for (std::uint64_t off = 0; off < back.size(); off += DeviceSpec::page_bytes())
                ASSERT_TRUE(std::equal(back.begin() + std::ptrdiff_t(off),
                                       back.begin() + std::ptrdiff_t(off + DeviceSpec::main_bytes),
                                       runner.image().begin() + std::ptrdiff_t(off)))
                    << "socket " << socket << " page " << off / DeviceSpec::page_bytes();
        }
    }
}

}  // namespace
