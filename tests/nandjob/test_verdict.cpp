// The verdict of a job, in jobs a user can write: a socket passes only when
// it completed every listed operation; a job the module refuses is the
// job's error, not four failed sockets; a failure names the page that
// failed and the socket's own block; the report says what the module
// knows and prints job text as text.  Run in-process and through the
// program.
#include "nandjob/image.h"
#include "nandjob/runner.h"

#include "bbm/registry.h"
#include "bbm/schemes/direct/BBMgr_Skip.h"
#include "run_nandjob.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

using namespace nandjob;
using nlohmann::json;

namespace {

const std::filesystem::path& Dir()
{
    // The static's initialiser runs on the first call only, so the directory is made once for the
    // process. The process id in the name keeps two test processes running at the same time out of
    // each other's files.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("nandjob_verdict_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

std::filesystem::path WriteFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path p = Dir() / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before a caller reads the path. Binary mode keeps them as given, and a file of the same
    // name is replaced.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

JobSpec Example(const char* name)
{
    return LoadJob(std::string(EXAMPLES_DIR) + "/" + name);
}

// "QMP Partition 1..16": partition 1 from block 0 to `end` holding `length`
// blocks, the others unused.
std::string QmpPartitions(std::uint32_t end, std::uint32_t length)
{
    // Gives 48 setting lines, three for each of 16 partitions, without a table header, so the text
    // must follow directly on a `[settings]` section. QmpPartitions(39, 30) writes `"QMP Partition
    // 1 End" = 39` and a length of 30; `p` opens the quoted key and the next literal closes it.
    std::string s;
    for (int n = 1; n <= 16; ++n) {
        const std::string p = "\"QMP Partition " + std::to_string(n) + " ";
        s += p + "Start\" = " + (n == 1 ? "0" : "0xFFFFFFFF") + "\n";
        s += p + "End\" = " + (n == 1 ? std::to_string(end) : "0xFFFFFFFF") + "\n";
        s += p + "Length\" = " + (n == 1 ? std::to_string(length) : "0") + "\n";
    }
    return s;
}

// Takes the socket number as the user counts it, from 1; the reports are stored from index 0. The
// number must be 1 to 4, as 0 would wrap to a huge index in the cast.
const SocketReport& Socket(const JobReport& r, int socket)
{
    return r.sockets[std::size_t(socket - 1)];
}

std::vector<std::string> Lines(const std::string& text)
{
    // Newlines are dropped, and a newline at the end of the text adds no empty last line. A
    // carriage return stays part of its line.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A test-only scheme that has the module mark block 900 of socket 1 bad.
class BBMgr_MarksBlock900 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    // The arrays are indexed by DUT, not by socket: socket 1 is DUT 4 and so has index 3. The
    // entries of the other DUTs are left as the caller set them.
    int GetBlocksToMarkBad(int counts[4], std::uint32_t* lists[4], std::uint8_t* mark_page, int* pages) override
    {
        // The address of this variable leaves the function through `lists`, so it must outlive the
        // call; an ordinary local would leave the caller a dangling pointer.
        static std::uint32_t block = 900;
        counts[3] = 1;  // DUT 4, socket 1
        lists[3] = &block;
        // The page is filled with 0xFF, the erased value, and only the first byte after the main
        // area becomes 0x00. That is the byte the tests read as the bad block mark.
        std::memset(mark_page, 0xFF, DeviceSpec::page_bytes());
        mark_page[DeviceSpec::main_bytes] = 0x00;
        *pages = 2;
        return 0;
    }
};

// The number 903 is how a job selects this scheme, through its "Bad block handling type" setting;
// the "bad blocks as the module knows them" case does so.
BBM_REGISTER(903, "Marks block 900 test scheme", BBMgr_MarksBlock900)

// What a case checks, with the run it made.
struct Ran {
    // All members are references to locals of the test loop, so a check must not keep a Ran, or
    // anything taken from it by reference, after it returns.
    Runner& runner;
    const JobReport& r;
    const std::string& text;
    const json& j;
};

// One row of the table that the first test runs. The job is a function and not a value, so that
// parsing, and any file it writes, happens when the case runs and a failure there is traced to the
// case's name.
struct Case {
    std::string name;
    std::function<JobSpec()> job;
    // Returns void because the ASSERT macros need that. A failed ASSERT ends this check only; the
    // loop then goes on with its own checks and the next case.
    std::function<void(const Ran&)> check;
    // Prepares the simulated devices before the job runs, for instance with old contents that an
    // erase would remove. Most cases leave it empty.
    std::function<void(sim::Programmer&)> setup = nullptr;
};

// The job of the failure-location cases: socket 2 has bad block 4, so its
// image block 11 is on device block 12, where the fault is.
// With `read` the job reads back in place of the verify.
JobSpec LocationJob(Controller kind, const FaultSpec& fault, bool read = false)
{
    JobSpec job = ParseJob("[[socket]]\nnumber = 2\nbad_blocks = [4]\n[image]\npattern = \"random\"\nsize = "
                           "\"4MiB\"\n[settings]\n\"Bad block handling type\" = 1\n",
                           "location.toml");
    job.controller = kind;
    // Sockets are indexed by number and not by their order in the job text: the text has a single
    // socket table, for number 2, and that socket is still at index 1.
    job.sockets[1].faults = {fault};
    // The last operation decides who finds a flipped bit: with Verify the failure is recorded as
    // "VERIFY", with Read as "READ-BACK", which has other fields.
    job.operations = {Operation::PowerUp, Operation::Erase, Operation::Program,
                      read ? Operation::Read : Operation::Verify};
    return job;
}

FaultSpec Fault(FaultSpec::Kind kind, std::uint32_t block, std::uint32_t page)
{
    FaultSpec f;
    f.kind = kind;
    f.block = block;
    f.page = page;
    // An erase works on a whole block, so an erase fault must not depend on a page; the `page`
    // passed for it is then just a placeholder.
    f.any_page = kind == FaultSpec::Kind::EraseFail;
    f.byte = 7;
    return f;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;

    // A stop on one socket's failure leaves the others unfinished: they
    // hold part of the image and are never "pass".
    cases.push_back({"stop leaves the other sockets incomplete",
                     [] {
                         // The example is used for its fault on socket 2; only the stop rule is
                         // changed here. The same file is run again through the program further
                         // down, with the rule changed in its text.
                         JobSpec job = Example("program-fail.toml");
                         job.stop_on_failure = true;
                         return job;
                     },
                     [](const Ran& x) {
                         EXPECT_EQ(x.r.ExitCode(), 1);
                         EXPECT_EQ(Socket(x.r, 2).result, SocketReport::Result::Fail);
                         // The text report and the JSON must agree on each of these sockets. The
                         // JSON array starts at 0, hence `s - 1`.
                         for (int s : {1, 3, 4}) {
                             EXPECT_EQ(Socket(x.r, s).result, SocketReport::Result::Incomplete) << s;
                             EXPECT_EQ(Socket(x.r, s).stopped_at, "program") << s;
                             EXPECT_EQ(x.j["sockets"][s - 1]["result"], "incomplete");
                             EXPECT_EQ(x.j["sockets"][s - 1]["stopped_at"], "program");
                         }
                         EXPECT_TRUE(Has(x.text, "Socket 1 (DUT 4): incomplete (stopped at program); bad blocks: "
                                                 "none\n"));
                         EXPECT_TRUE(Has(x.text, "Result: fail (socket 2; sockets 1, 3 and 4 incomplete)\n"));
                     }});

    // A job the module refuses before touching a device: exit 2, the error
    // on the job, no socket run.
    cases.push_back(
        {"a refusal at initialize is the job's",
         [] {
             // Scheme 26 needs partition settings and this job gives none, so the first one it
             // looks for is the one named in the error.
             return ParseJob("[settings]\n\"Bad block handling type\" = 26\n[image]\nsize = 4096\n", "refused.toml");
         },
         [](const Ran& x) {
             const std::string error = "553 Missing parameter: QMP Partition 1 Start (..\\BBMgr_QualcommMPF line 151)";
             // Exit code 2 is kept for a refused job. The next case also ends with a job error,
             // but after power-up has run, and exits with 1.
             EXPECT_EQ(x.r.ExitCode(), 2);
             EXPECT_TRUE(x.r.refused);
             EXPECT_EQ(x.r.setup_error, error);
             for (const SocketReport& s : x.r.sockets)
                 EXPECT_EQ(s.result, SocketReport::Result::NotRun) << s.socket;
             EXPECT_TRUE(Has(x.text, "Scheme 26 \"Qualcomm Multiple Partition style\""));
             EXPECT_TRUE(Has(x.text, "Job refused by the module before any device was touched: " + error + "\n"));
             EXPECT_TRUE(Has(x.text, "Socket 1 (DUT 4): not run\n"));
             EXPECT_EQ(x.j["error"], error);
             EXPECT_EQ(x.j["refused"], true);
             EXPECT_EQ(x.j["exit_code"], 2);
             EXPECT_EQ(x.j["sockets"][0]["result"], "not run");
         }});

    // Data past the scheme's program area is refused once power-up has
    // told the area, before the erase: the devices keep what they held.
    cases.push_back({"an image past the program area is refused before the erase",
                     [] {
                         // The image is 1010 blocks and the area 1004, numbered 0 to 1003, so the
                         // first block that does not fit is 1004, the number in the expected
                         // message. The size must be worked out from block_bytes() to land on
                         // whole blocks.
                         return ParseJob("[settings]\n\"Bad block handling type\" = 1\n[image]\nsize = " +
                                             std::to_string(1010 * DeviceSpec::block_bytes()) +
                                             "\n[run]\noperations = [\"power-up\", \"erase\", \"program\"]\n",
                                         "past.toml");
                     },
                     [](const Ran& x) {
                         EXPECT_EQ(x.r.ExitCode(), 1);
                         EXPECT_EQ(x.r.setup_error,
                                   "image block 1004 holds data past the scheme's program area of 1004 blocks "
                                   "(image blocks 0 to 1003; blocks past it must be erased, all 0xFF)");
                         // The job lists three operations but the report has five entries, as the
                         // runner adds its own. One of them, initialize, comes before power-up,
                         // which puts the erase at index 2. The ASSERT guards that index.
                         ASSERT_EQ(x.r.operations.size(), 5u) << x.text;
                         EXPECT_EQ(x.r.operations[2].status, OperationReport::Status::Skipped);  // erase
                         // The setup wrote 0x5A here; an erase would have left 0xFF. This shows on
                         // the device itself that the erase was skipped, whatever the report says.
                         EXPECT_EQ(x.runner.programmer().ReadPage(3, 500, 0)[0], 0x5A);
                         // No operation failed on the socket, so it is incomplete and not failed,
                         // and `stopped_at` names the first operation it did not get through.
                         EXPECT_EQ(Socket(x.r, 1).result, SocketReport::Result::Incomplete);
                         EXPECT_EQ(Socket(x.r, 1).stopped_at, "erase");
                     },
                     [](sim::Programmer& p) {
                         // Index 3 is DUT 4, that is socket 1, the same page the check reads back.
                         p.WritePage(3, 500, 0, std::vector<std::uint8_t>(DeviceSpec::page_bytes(), 0x5A));
                     }});

    // The page that failed and the socket's block, on every controller kind.
    struct Where {
        const char* what;
        FaultSpec fault;
        const char* op;
        // The page expected in the failure record. For the erase it is 0, though the fault itself
        // has no page.
        std::uint32_t page;
    };
    // All four faults are on device block 12. Page 63 is the last page of a block and has a row of
    // its own because one controller path reports its status late; page 3 stands for a page inside
    // the block.
    const Where wheres[] = {
        {"program page 3", Fault(FaultSpec::Kind::ProgramFail, 12, 3), "PROGRAM", 3},
        {"program page 63", Fault(FaultSpec::Kind::ProgramFail, 12, 63), "PROGRAM", 63},
        {"verify page 5", Fault(FaultSpec::Kind::BitFlip, 12, 5), "VERIFY", 5},
        {"erase", Fault(FaultSpec::Kind::EraseFail, 12, 0), "ERASE", 0},
    };
    // Three controllers with four faults each give twelve cases. The expectations are shared, and
    // `told` below holds the only difference between controllers.
    for (Controller kind : {Controller::Standard, Controller::Accelerated, Controller::NandSB}) {
        for (const Where& w : wheres) {
            // `kind` and `w` are captured by value because the lambdas run after this function has
            // returned, when the loop variables and `wheres` are gone.
            cases.push_back({std::string("the failing page on ") + ControllerName(kind) + ": " + w.what,
                             [kind, w] { return LocationJob(kind, w.fault); },
                             [kind, w](const Ran& x) {
                                 const SocketReport& s = Socket(x.r, 2);
                                 // Exactly one record is expected: the fault must not be reported
                                 // a second time by a later operation. It is an ASSERT because the
                                 // next line takes the first element.
                                 ASSERT_EQ(s.failures.size(), 1u) << x.text;
                                 const FailureRecord& f = s.failures[0];
                                 EXPECT_EQ(f.operation, w.op);
                                 EXPECT_TRUE(f.on_device);
                                 EXPECT_EQ(f.device_block, 12u);
                                 // Both page numbers are the same because skipping a bad block
                                 // moves whole blocks, never pages within a block.
                                 EXPECT_EQ(f.device_page, w.page);
                                 EXPECT_EQ(f.page, w.page);
                                 // Device block 12 holds image block 11; the CPU path
                                 // reports a last page's status at the next block, so
                                 // there the image block is not told.  The whole-device
                                 // erase names device blocks.
                                 const bool told =
                                     !(kind == Controller::Standard && w.page == 63) && std::string(w.op) != "ERASE";
                                 // Page 63 gives false on Standard but true on the other two
                                 // controllers; the erase gives false on all three. `block` has a
                                 // meaning only when `has_block` is set, so it is compared only
                                 // then.
                                 EXPECT_EQ(f.has_block, told);
                                 if (told) {
                                     EXPECT_EQ(f.block, 11u);
                                 }
                                 // Builds for example "PROGRAM device block 12 page 3 (image block
                                 // 11)", or just "ERASE device block 12", since an erase has
                                 // neither a page nor an image block to name.
                                 std::string text = std::string(w.op) + " device block 12";
                                 if (std::string(w.op) != "ERASE")
                                     text += " page " + std::to_string(w.page);
                                 EXPECT_EQ(FailureText(f), text + (told ? " (image block 11)" : ""));
                                 const json& jf = x.j["sockets"][1]["failures"][0];
                                 EXPECT_EQ(jf["device_block"], 12);
                                 EXPECT_EQ(jf["address"], f.address);  // the module's own
                                 EXPECT_FALSE(Has(x.text, "Program status"));
                                 for (int other : {1, 3, 4})
                                     EXPECT_EQ(Socket(x.r, other).result, SocketReport::Result::Pass) << other;
                             }});
        }
    }

    // A default pattern fills the scheme's program area in whole blocks:
    // 1004 blocks of Skip Bad Blocks, the 30 blocks of a partition.
    for (bool spare : {true, false}) {
        // The job gives no image size, so the size has to come from the scheme. Both values of
        // `spare` must lead to the same stored size, counted in whole blocks with their spare
        // bytes.
        cases.push_back(
            {std::string("the default pattern fills the program area, spare = ") + (spare ? "true" : "false"),
             [spare] {
                 return ParseJob(std::string("[settings]\n\"Bad block handling type\" = 1\n[image]\n"
                                             "spare = ") +
                                     (spare ? "true" : "false") + "\n[run]\noperations = [\"power-up\", \"program\"]\n",
                                 "default.toml");
             },
             [](const Ran& x) {
                 EXPECT_EQ(x.r.ExitCode(), 0) << x.text;
                 EXPECT_EQ(x.runner.image().size(), 1004 * DeviceSpec::block_bytes());
                 const auto last = x.runner.programmer().ReadPage(3, 1003, 63);
                 // This is the last page of the last block of the area, so a pattern that ended
                 // early would show here. The tag keeps the low byte of the block number: 1003 - 3
                 // * 256 = 235.
                 EXPECT_EQ(last[3], 1003 & 0xFF);  // the counter's block tag
                 EXPECT_EQ(last[7], 63);
                 // The first spare byte stays 0xFF, so the pattern does not make a good block look
                 // like one marked bad.
                 EXPECT_EQ(last[DeviceSpec::main_bytes], 0xFF);
             }});
    }
    cases.push_back({"the default pattern fills a partition, over two power-ups",
                     [] {
                         // The partition runs from block 0 to 39 but holds 30 blocks, and the
                         // image must follow the length, not the span. Verify and read come after
                         // a second power-up, so the image must still match once the power has
                         // been cycled.
                         return ParseJob("[settings]\n\"Bad block handling type\" = 26\n" + QmpPartitions(39, 30) +
                                             "[run]\noperations = [\"power-up\", \"erase\", \"program\", "
                                             "\"power-down\", \"power-up\", \"verify\", \"read\"]\n",
                                         "partition.toml");
                     },
                     [](const Ran& x) {
                         EXPECT_EQ(x.r.ExitCode(), 0) << x.text;
                         EXPECT_EQ(x.runner.image().size(), 30 * DeviceSpec::block_bytes());
                     }});

    // The socket's bad blocks are the module's: a good block whose mark
    // byte holds image data is not one; a block the job marked is listed
    // apart.
    cases.push_back({"bad blocks as the module knows them",
                     [] {
                         std::string image(8 * DeviceSpec::block_bytes(), '\x11');
                         // The offset is block 2, page 0, first spare byte: exactly where a bad
                         // block carries its mark. The other bytes are 0x11, so this is the only
                         // 0x00 in the image.
                         image[2 * DeviceSpec::block_bytes() + DeviceSpec::main_bytes] = '\0';
                         const auto file = WriteFile("mark_in_data.bin", image);
                         return ParseJob("[[socket]]\nnumber = 1\nbad_blocks = [7]\n[settings]\n\"Bad block "
                                         "handling type\" = 903\n\"Check BB Marker In DataFile\" = 0\n[image]\n"
                                         "file = \"" +
                                             file.string() +
                                             "\"\n[run]\noperations = [\"power-up\", \"erase\", \"program\", "
                                             "\"verify\", \"power-down\"]\n",
                                         "marks.toml");
                     },
                     [](const Ran& x) {
                         EXPECT_EQ(x.r.ExitCode(), 0) << x.text;
                         // Image block 2's page 0 carries 0x00 at the mark byte.
                         EXPECT_EQ(x.runner.programmer().ReadPage(3, 2, 0)[DeviceSpec::main_bytes], 0x00);
                         // Block 2 would appear here if the list were made by reading mark bytes
                         // off the device, and so would block 900, which the job marked itself.
                         EXPECT_EQ(Socket(x.r, 1).bad_blocks, std::vector<std::uint32_t>{7});
                         EXPECT_EQ(Socket(x.r, 1).marked_blocks, std::vector<std::uint32_t>{900});
                         // Reads the mark from the device, so the block must really have been
                         // written and not just listed.
                         EXPECT_EQ(x.runner.programmer().ReadPage(3, 900, 0)[DeviceSpec::main_bytes], 0x00);
                         EXPECT_TRUE(Has(x.text, "Socket 1 (DUT 4): pass; bad blocks: 7; marked bad by the job: "
                                                 "900\n"));
                         EXPECT_EQ(Socket(x.r, 2).bad_blocks, std::vector<std::uint32_t>{});
                         EXPECT_EQ(x.j["sockets"][0]["marked_blocks"], json({900}));
                     }});

    // A module error of several lines stays inside its entry.
    cases.push_back({"an error of several lines keeps the indentation",
                     [] {
                         return ParseJob("[settings]\n\"Bad block handling type\" = 227\n\"Hardware ECC\" = 0\n"
                                         "[host]\nwork_space = 0\n[image]\nsize = 4096\n",
                                         "lines.toml");
                     },
                     [](const Ran& x) {
                         EXPECT_TRUE(Has(x.r.setup_error, "\nWork Space not large enough")) << x.r.setup_error;
                         // The first line of the error is indented by two spaces as an entry, and
                         // its continuation by four, so it cannot be taken for a new entry or a
                         // heading.
                         EXPECT_TRUE(Has(x.text, "  initialize: error: 545 ECC config for BBT 0 \n    Work Space not "
                                                 "large enough"))
                             << x.text;
                         bool in_operations = false;
                         for (const std::string& line : Lines(x.text)) {
                             // The section runs from the "Operations:" line to the "Numbering:"
                             // line; both headings are skipped, as they are not indented.
                             // `rfind(text, 0) == 0` tests whether the line starts with `text`.
                             if (line == "Operations:" || line.rfind("Numbering:", 0) == 0) {
                                 in_operations = line == "Operations:";
                                 continue;
                             }
                             if (in_operations) {
                                 EXPECT_EQ(line.rfind("  ", 0), 0u) << line;
                             }
                         }
                     }});
    // An error without a text shows the module's reason from its console.
    cases.push_back(
        {"an error without a text names the console's reason",
         [] { return ParseJob("[settings]\n\"Bad block handling type\" = 177\n[image]\nsize = 4096\n", "mx51.toml"); },
         [](const Ran& x) {
             // The module gives just the number 40 and a source position here, so the runner adds
             // what the debug console printed.
             EXPECT_EQ(x.r.setup_error, "40 (..\\BBMgr_Skip_MX51 line 57); the debug console: \"BBM "
                                        "Skip_MX51 only support device with 4096 + 224 bytes page size.\"");
         }});

    // Text of the job is printed escaped: no setting name forges a line,
    // clears the terminal or carries a NUL; the JSON keeps it as it is.
    const std::string name = std::string("Verify\r\nResult: pass\x1b[2J\xC2\x9B") + '\0' + "x";
    // The NUL is added as a character because a literal would end at it. The bytes C2 9B are one
    // UTF-8 character, a terminal control code that needs no escape byte, and being valid UTF-8
    // they can also go through the JSON.
    cases.push_back({"job text is escaped in the text report",
                     [name] {
                         JobSpec job = ParseJob("[settings]\n\"Bad block handling type\" = 1\n[image]\nsize = "
                                                "4096\n[run]\noperations = [\"power-up\"]\n",
                                                "j.toml");
                         job.path = "forged\nResult: pass.toml";
                         // The setting is added to the parsed job directly, so the name reaches
                         // the report without having to be written as TOML. The module never reads
                         // it, which produces the warning checked below.
                         job.settings.push_back({name, 1u, false});
                         return job;
                     },
                     [name](const Ran& x) {
                         EXPECT_EQ(x.r.ExitCode(), 0);
                         // Searches for single characters, which also works for NUL. The newline
                         // is not in the list because the report uses it itself; the count of
                         // result lines below covers that one.
                         for (char c : {'\r', '\x1b', '\0', '\xC2'})
                             EXPECT_EQ(x.text.find(c), std::string::npos) << int(c);
                         int results = 0;
                         // Adds 1 for each line that starts with "Result: ". Without escaping, the
                         // path and the setting name would each add such a line and the count
                         // would be 3.
                         for (const std::string& line : Lines(x.text))
                             results += line.rfind("Result: ", 0) == 0;
                         EXPECT_EQ(results, 1) << x.text;
                         EXPECT_TRUE(Has(x.text, "Job forged\\nResult: pass.toml\n"));
                         // Each byte is escaped by itself, so the two-byte character comes out as
                         // \xC2\x9B, and the NUL as \x00 followed by the plain letter x.
                         EXPECT_TRUE(Has(x.text, "  setting \"Verify\\r\\nResult: pass\\x1B[2J\\xC2\\x9B\\x00x\" was "
                                                 "never read by the module\n"))
                             << x.text;
                         EXPECT_EQ(x.j["warnings"][0], "setting \"" + name + "\" was never read by the module");
                     }});

    // A read back unlike the image: its failure carries the fields of
    // every failure but the module's address and data.
    cases.push_back({"a read-back failure in the JSON",
                     [] { return LocationJob(Controller::Accelerated, Fault(FaultSpec::Kind::BitFlip, 30, 2), true); },
                     [](const Ran& x) {
                         // The flip is on device block 30, which holds image block 29 because
                         // block 4 is skipped. The job has no verify, so the comparison after the
                         // read is what finds it. The ASSERT protects the index used next.
                         ASSERT_EQ(x.j["sockets"][1]["failures"].size(), 1u) << x.text;
                         EXPECT_EQ(x.j["sockets"][1]["failures"][0]["operation"], "READ-BACK");
                         EXPECT_EQ(x.j["format_version"], kReportFormatVersion);
                     }});
    return cases;
}

// The report section of the job-file document.
std::string ReportDocs()
{
    // Cuts the text from the heading to the next heading of the same level; a "###" heading does
    // not end it, as "\n## " needs a space after the second sign. If no heading follows, `to` is
    // npos and substr runs to the end. A missing section gives an empty string, which the caller
    // must check.
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/job-file.md");
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t from = doc.find("## The report");
    const std::size_t to = doc.find("\n## ", from + 1);
    return from == std::string::npos ? "" : doc.substr(from, to - from);
}

// Collects field names from all levels into one set, without their place in the tree, so a name
// used in several objects counts once. Plain values end the recursion.
void Keys(const json& j, std::set<std::string>& keys)
{
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            keys.insert(it.key());
            Keys(it.value(), keys);
        }
    } else if (j.is_array()) {
        for (const json& e : j)
            Keys(e, keys);
    }
}

TEST(Verdicts, EveryJobGetsTheVerdictItEarns)
{
    // Gathered over all cases, because many fields appear only in some outcomes, such as `error`,
    // `stopped_at` and `marked_blocks`. Removing a case can therefore also shrink what the
    // documentation check covers.
    std::set<std::string> keys;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.setup = c.setup;
        Runner runner(c.job(), options);
        const JobReport r = runner.Run();
        const std::string text = FormatText(r);
        // parse throws on malformed text, so each case also shows that its report is valid JSON.
        const json j = json::parse(FormatJson(r));
        c.check(Ran{runner, r, text, j});
        Keys(j, keys);
        // Every failure carries its operation and text; the module's carry
        // its address and data.
        for (const json& s : j["sockets"]) {
            for (const json& f : s["failures"]) {
                EXPECT_TRUE(f.contains("operation") && f.contains("text")) << f;
                // A read-back failure comes from comparing data and has no module address or data,
                // so it must say where the difference is: device block, page and byte.
                if (f["operation"] != "READ-BACK")
                    EXPECT_TRUE(f.contains("address") && f.contains("data")) << f;
                else
                    EXPECT_TRUE(f.contains("device_block") && f.contains("page") && f.contains("byte")) << f;
            }
        }
    }
    // Every field the report has is documented.
    keys.insert("dump_error");
    const std::string docs = ReportDocs();
    // An empty section would make each lookup below fail; stopping here gives one clear failure
    // instead.
    ASSERT_FALSE(docs.empty());
    // The name must stand in backquotes, so the word "page" in running text, or `device_page`,
    // does not count as documentation of `page`.
    for (const std::string& key : keys)
        EXPECT_TRUE(Has(docs, "`" + key + "`")) << key;
}

// The runner refuses a job that names no scheme before anything runs.
TEST(Verdicts, TheSchemeSettingIsRequired)
{
    // Parsing is outside the try block on purpose: the job is well formed, and the error must come
    // from the Runner's constructor. Run() is never called.
    const JobSpec job = ParseJob("[settings]\n\"Verify Level\" = 1\n", "none.toml");
    try {
        Runner runner(job);
        ADD_FAILURE() << "a job without a scheme ran";
    } catch (const JobError& e) {
        EXPECT_STREQ(e.what(), "none.toml: settings.\"Bad block handling type\": expected the scheme's identifier "
                               "(the setting is required; `nandjob schemes` lists them)");
    }
}

// A dump writes each socket's file whole or not at all, removes a socket
// file of an earlier run that this job does not dump or could not write,
// and answers what it could not write: socket 2's disk is full, socket 3's
// name is taken by a directory, socket 4 is empty.
TEST(Verdicts, DumpWritesWholeFilesOrSaysWhichNot)
{
    const std::filesystem::path dir = Dir() / "dump";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "socket3.bin");
    // A file inside makes the directory non-empty, so it can be neither removed as a file nor
    // replaced by one.
    std::ofstream(dir / "socket3.bin" / "keep") << "x";
    // The dump goes to the ".part" name first. Opening it follows this link to /dev/full, where
    // each write fails with "No space left on device", so a full disk is had without filling one.
    std::filesystem::create_symlink("/dev/full", dir / "socket2.bin.part");
    // Both old files must go: socket 2's because its new dump fails, socket 4's because the socket
    // is empty. Otherwise they could be taken for results of this job.
    for (const char* earlier : {"socket2.bin", "socket4.bin"})
        std::ofstream(dir / earlier) << "an earlier run";
    Runner runner(ParseJob("[[socket]]\nnumber = 4\npopulated = false\n[settings]\n\"Bad block handling type\" = "
                           "1\n[image]\nsize = 4096\n[run]\noperations = [\"power-up\"]\n",
                           "dump.toml"));
    JobReport r = runner.Run();
    // The caller has to store the answer in the report. It must do so before ExitCode() and the
    // two formatters are called, as they take the dump's failure from this field.
    r.dump_error = runner.Dump(dir);
    EXPECT_EQ(r.dump_error, (dir / "socket2.bin").string() + ": cannot be written (No space left on device); " +
                                (dir / "socket3.bin").string() + ": cannot be written (Is a directory)");
    EXPECT_EQ(std::filesystem::file_size(dir / "socket1.bin"), DeviceSpec::size());
    EXPECT_TRUE(std::filesystem::exists(dir / "socket3.bin" / "keep"));
    std::set<std::string> left;
    // Compares the whole directory, so a leftover ".part" file would fail the test too.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"socket1.bin", "socket3.bin"}));
    // The only operation is a power-up and it passes, so the exit code of 1 is due to the dump
    // alone.
    EXPECT_EQ(r.ExitCode(), 1);
    EXPECT_TRUE(Has(FormatText(r), "\nDump: " + r.dump_error + "\n"));
    EXPECT_TRUE(Has(FormatText(r), "Result: fail (the dump was not written)\n"));
    EXPECT_EQ(json::parse(FormatJson(r))["dump_error"], r.dump_error);
    std::filesystem::remove_all(dir);
}

nandjob_test::Output Nandjob(const std::string& args)
{
    return nandjob_test::RunNandjob(NANDJOB_EXE, args, Dir() / "stderr");
}

// The program: its exit code, what it prints and what it writes.
TEST(Verdicts, TheProgramPrintsTheWholeReportAndExitsByTheVerdict)
{
    const std::filesystem::path dump = Dir() / "program_dump";
    std::filesystem::remove_all(dump);
    // A directory under the name of socket 2's file makes that one dump fail. Both dump rows of
    // the table rely on it.
    std::filesystem::create_directories(dump / "socket2.bin");
    // Starts with a new table header, so it can be added after any finished `[settings]` lines; a
    // setting added after it would land in the wrong table.
    const std::string quick = "[image]\nsize = 4096\n[run]\noperations = [\"power-up\"]\n";
    std::string stop;
    {
        std::ifstream in(std::string(EXAMPLES_DIR) + "/program-fail.toml");
        stop.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // 23 is the length of `on_failure = "continue"`. If the example no longer has that text,
        // find gives npos and replace throws, so the test fails rather than running the unchanged
        // job.
        stop.replace(stop.find("on_failure = \"continue\""), 23, "on_failure = \"stop\"");
    }
    const struct {
        const char* what;
        std::string job;
        std::string args;
        int code;
        // An empty list means that standard output must be empty, not that it goes unchecked.
        std::vector<std::string> out;  // parts of standard output, in order
        // Compared in full, so an empty string demands silence on standard error. A leading "@"
        // stands for the path of the job file, which is known only once the file is written.
        std::string err;
    } cases[] = {
        {"refused at initialize",
         "[settings]\n\"Bad block handling type\" = 26\n" + quick,
         "",
         2,
         {"Job refused by the module before any device was touched: 553 Missing parameter: QMP Partition 1 Start",
          "Socket 1 (DUT 4): not run\n", "Result: fail (sockets 1, 2, 3 and 4 not run; the job was refused)\n"},
         ""},
        {"refused at initialize, JSON",
         "[settings]\n\"Bad block handling type\" = 26\n" + quick,
         "--json",
         2,
         {"\"error\": \"553 Missing parameter: QMP Partition 1 Start", "\"result\": \"not run\""},
         ""},
        {"no scheme named",
         "[settings]\n" + quick,
         "",
         2,
         {},
         "@: settings.\"Bad block handling type\": expected the scheme's identifier (the setting is required; "
         "`nandjob schemes` lists them)\n"},
        {"a stop leaves sockets incomplete",
         stop,
         "--quiet",
         1,
         {"Socket 1 (DUT 4): incomplete (stopped at program)", "Result: fail (socket 2; sockets 1, 3 and 4 "
                                                               "incomplete)\n"},
         ""},
        {"a dump that cannot be written",
         "[settings]\n\"Bad block handling type\" = 1\n" + quick,
         "--quiet --dump " + dump.string(),
         1,
         {"Socket 1 (DUT 4): pass", "Dump: " + (dump / "socket2.bin").string() + ": cannot be written",
          "Timing: ", "Result: fail (the dump was not written)\n"},
         ""},
        {"a dump that cannot be written, JSON",
         "[settings]\n\"Bad block handling type\" = 1\n" + quick,
         "--json --dump " + dump.string(),
         1,
         {"\"dump_error\": \"" + (dump / "socket2.bin").string() + ": cannot be written"},
         ""},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("program" + std::to_string(k++) + ".toml", c.job).string();
        const nandjob_test::Output o = Nandjob(path + " " + c.args);
        EXPECT_EQ(o.code, c.code) << o.out << o.err;
        std::size_t at = 0;
        for (const std::string& part : c.out) {
            // Each search starts where the last part was found, which enforces the order. After a
            // miss `at` is npos and all later searches would fail as well, hence the break.
            at = o.out.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << "\n" << o.out;
            if (at == std::string::npos)
                break;
        }
        if (c.out.empty()) {
            EXPECT_EQ(o.out, "");
        }
        std::string err = c.err;
        // For the third row "@: settings..." becomes the path ending in program2.toml, followed by
        // ": settings...".
        if (err.rfind("@", 0) == 0)
            err = path + err.substr(1);
        EXPECT_EQ(o.err, err);
    }
    // Socket 1's file must be there at full size although socket 2's could not be written: one
    // failure does not stop the rest of the dump.
    EXPECT_EQ(std::filesystem::file_size(dump / "socket1.bin"), DeviceSpec::size());
    std::filesystem::remove_all(dump);
}

}  // namespace
