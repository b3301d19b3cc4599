/*
 * Hands job text straight to ParseJob and checks either the JobSpec that comes back or the full
 * text of the JobError it throws. Most tests are tables of cases walked by one loop, so a new rule
 * of the job format usually means one more row. The job's name is passed apart from the text: it
 * heads each error message, and its directory is where a relative image file name is looked up.
 * One test goes on to BuildImage, which reads the image file only after parsing is done.
 */
#include "nandjob/image.h"
#include "nandjob/job_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

using namespace nandjob;

namespace {

// Sets keys in each table of the format, several of them to values other than the defaults
// (accelerated instead of nand-sb, 1 MiB of work space instead of 32 MiB, spare = false), so a key
// that was ignored would show up as its default.
TEST(JobFile, FullJobParses)
{
    JobSpec j = ParseJob(R"(
[controller]
kind = "accelerated"
[device]
blocks = 1024
id = [0x98, 0xF1, 0x00, 0x15]
program_us = 500
mark_style = "spare"
[host]
work_space = "1 MiB"
[[socket]]
number = 2
bad_blocks = [5, 77]
mark_style = "datasheet"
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
spare = false
[settings]
"Bad block handling type" = 1
"Some bytes" = [1, 2, 255]
"Some text" = "ab"
[run]
operations = ["power-up", "program", "power-down"]
on_failure = "stop"
)",
                         "/jobs/a.toml");
    EXPECT_EQ(j.controller, Controller::Accelerated);
    EXPECT_EQ(j.device.id, (std::vector<std::uint8_t>{0x98, 0xF1, 0x00, 0x15}));
    EXPECT_EQ(j.device.program_us, 500u);
    EXPECT_EQ(j.host.work_space, 1u << 20);
    // The sockets are indexed by number minus one, not by their place in the text: the first
    // [[socket]] table has number = 2 and lands in sockets[1], the second has number = 4 and lands
    // in sockets[3].
    EXPECT_EQ(j.sockets[1].bad_blocks, (std::vector<std::uint32_t>{5, 77}));
    EXPECT_EQ(j.sockets[1].mark_style, MarkStyle::Datasheet);
    EXPECT_EQ(j.sockets[0].mark_style, MarkStyle::Spare);  // the device's default
    // An ASSERT, because the next lines index into the list and must not run on a shorter one.
    ASSERT_EQ(j.sockets[1].faults.size(), 3u);
    EXPECT_EQ(j.sockets[1].faults[1].kind, FaultSpec::Kind::BitFlip);
    EXPECT_EQ(j.sockets[1].faults[1].byte, 100u);
    EXPECT_FALSE(j.sockets[3].populated);
    EXPECT_TRUE(j.sockets[0].populated);  // unlisted sockets are populated
    EXPECT_EQ(j.image.pattern, ImageSpec::Pattern::Random);
    EXPECT_EQ(j.image.size, 65536u);
    EXPECT_FALSE(j.image.spare);
    // The settings are reached by position. The three names stand in the same order as written and
    // as sorted, so these indexes don't show which of the two orders the parser keeps.
    ASSERT_EQ(j.settings.size(), 3u);
    // std::get throws when the variant holds another type, so this checks the stored type as well
    // as the value.
    EXPECT_EQ(std::get<std::uint32_t>(j.settings[0].value), 1u);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(j.settings[1].value).size(), 3u);
    // The text flag is what tells a quoted string from an array of bytes.
    EXPECT_FALSE(j.settings[1].text);
    EXPECT_TRUE(j.settings[2].text);
    EXPECT_EQ(j.operations.size(), 3u);
    EXPECT_TRUE(j.stop_on_failure);
}

// An empty [settings] table is enough for a valid job; without the table the text is refused, as
// the first malformed case shows.
TEST(JobFile, DefaultsRunTheWholeJob)
{
    JobSpec j = ParseJob("[settings]\n", "j.toml");
    EXPECT_EQ(j.controller, Controller::NandSB);
    EXPECT_EQ(j.operations.size(), 8u);
    // Main areas only: 1024 blocks * 64 pages * 2048 bytes = 134217728, which is 128 << 20.
    EXPECT_EQ(j.device.main_size(), 128u << 20);
    EXPECT_EQ(j.host.work_space, 32u << 20);
    EXPECT_EQ(j.sockets[2].mark_style, MarkStyle::Block);
    EXPECT_TRUE(j.image.spare);
}

// Sizes in the forms a person writes them, with CLI11's units (every unit
// counts in 1024s).
TEST(JobFile, SizesTakeUnits)
{
    // Each size is pasted in as a TOML value, so the inner quotes decide between a string and a
    // bare integer. Zero is accepted here because the key is host.work_space; image.size has a
    // lower bound of 1 byte.
    const struct {
        const char* size;
        std::uint64_t bytes;
    } cases[] = {
        {"4096", 4096},        {"\"4k\"", 4096},        {"\"64KiB\"", 65536},
        {"\"4MB\"", 4u << 20}, {"\"1 MiB\"", 1u << 20}, {"\"0\"", 0},
    };
    for (const auto& c : cases) {
        JobSpec j = ParseJob(std::string("[settings]\n[host]\nwork_space = ") + c.size + "\n", "j.toml");
        EXPECT_EQ(j.host.work_space, c.bytes) << c.size;
    }
}

// Each malformed job names the file and the key, in one line.
TEST(JobFile, MalformedJobsNameFileAndKey)
{
    const char* const geometry =
        ": the module drives one NAND type, 1024 blocks of 64 pages of 2048 + 128 bytes on an 8-bit bus";
    // The image limit follows image.spare: 1024 * 64 * 2176 = 142606336 bytes with spare areas,
    // 1024 * 64 * 2048 = 134217728 without, so 134217729 is one byte too many. 17179869184GiB is
    // 2^34 * 2^30 = 2^64, the first value that no longer fits 64 bits. In the messages socket[0]
    // counts tables from 0, while the number key counts sockets from 1.
    const struct {
        std::string text;
        std::string message;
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
        {"[settings]\n[[socket]]\nnumber = 1\nmark_style = \"paint\"\n",
         "j.toml: socket[0].mark_style: expected \"datasheet\", \"spare\" or \"block\""},
        {"[settings]\n" +
             [] {
                 // All four sockets have to be listed as unpopulated to get this error, since a
                 // socket left out counts as populated.
                 std::string s;
                 for (int n = 1; n <= 4; ++n)
                     s += "[[socket]]\nnumber = " + std::to_string(n) + "\npopulated = false\n";
                 return s;
             }(),
         "j.toml: socket: expected at least one populated socket"},
        {"[settings]\n[run]\noperations = [\"format\"]\n",
         "j.toml: run.operations: expected operations among \"power-up\", \"id-check\", \"erase\", "
         "\"blank-check\", \"program\", \"verify\", \"read\", \"power-down\""},
        {"[settings]\n[run]\noperations = []\n",
         "j.toml: run.operations: expected an array of one or more operation names"},
        // The geometry is the module's.
        {"[settings]\n[device]\nspare_bytes = 64\n",
         std::string("j.toml: device.spare_bytes: expected 128") + geometry},
        {"[settings]\n[device]\nbus_width = 16\n", std::string("j.toml: device.bus_width: expected 8") + geometry},
        {"[settings]\n[device]\npages_per_block = 128\n",
         std::string("j.toml: device.pages_per_block: expected 64") + geometry},
        {"[settings]\n[device]\nblocks = 1048576\n", std::string("j.toml: device.blocks: expected 1024") + geometry},
        // Floats are refused before they are converted.
        {"[settings]\n[device]\nblocks = 1e300\n", std::string("j.toml: device.blocks: expected 1024") + geometry},
        {"[settings]\ng = [1e33]\n", "j.toml: settings.\"g\": expected an integer from 0 to 255"},
        {"[settings]\n[device]\nprogram_us = 1e300\n",
         "j.toml: device.program_us: expected an integer from 1 to 1000000"},
        {"[settings]\nx = 1.5\n", "j.toml: settings.\"x\": expected an integer, a string or an array of bytes"},
        // Sizes: overflow, units, bounds.
        {"[settings]\n[image]\nsize = \"17179869184GiB\"\n",
         "j.toml: image.size: expected a size up to 142606336 bytes, such as 4096, \"64KiB\" or \"4MB\" "
         "(17179869184 multiplied by gib factor would cause number overflow. Use smaller value.)"},
        {"[settings]\n[image]\nsize = \"256MiB\"\n",
         "j.toml: image.size: expected a size up to 142606336 bytes, such as 4096, \"64KiB\" or \"4MB\""},
        {"[settings]\n[image]\nspare = false\nsize = 134217729\n",
         "j.toml: image.size: expected a size up to 134217728 bytes, such as 4096, \"64KiB\" or \"4MB\""},
        {"[settings]\n[image]\nsize = \"1.5MiB\"\n",
         "j.toml: image.size: expected a size up to 142606336 bytes, such as 4096, \"64KiB\" or \"4MB\" "
         "(Value 1.5 could not be converted to UINT)"},
        {"[settings]\n[host]\nwork_space = \"1GiB\"\n",
         "j.toml: host.work_space: expected a size up to 268435456 bytes, such as 4096, \"64KiB\" or \"4MB\""},
        {"[settings]\n[host]\nwork_space = -1\n",
         "j.toml: host.work_space: expected a size up to 268435456 bytes, such as 4096, \"64KiB\" or \"4MB\""},
        {"[settings]\n[devic]\n",
         "j.toml: devic: expected one of the keys controller, device, host, socket, image, settings, run"},
    };
    for (const auto& c : cases) {
        try {
            ParseJob(c.text, "j.toml");
            // Reached only when ParseJob returns; being non-fatal, it lets the remaining cases
            // run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const JobError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// Operations run in the order listed and may repeat; one that touches the
// devices while they are not powered up is refused, naming it.
TEST(JobFile, OperationsTouchOnlyPoweredDevices)
{
    // The power state starts off, "power-up" may be repeated while on, and "power-down" itself
    // needs power. The first offending operation is the one named, with its position counted from
    // 1, and after a switch-off the latest "power-down" is named too: in the five-operation case
    // that is operation 4, not 2.
    const struct {
        const char* operations;
        std::string refused;  // empty: accepted
    } cases[] = {
        {R"("power-up", "erase", "program", "verify", "program", "verify", "read")", ""},
        {R"("power-up", "program", "power-down", "power-up", "verify", "power-down", "power-up")", ""},
        {R"("power-up", "power-up", "id-check")", ""},
        {R"("power-up")", ""},
        {R"("erase", "power-up")", "\"erase\" (operation 1 of the list): the devices are not powered up yet"},
        {R"("id-check")", "\"id-check\" (operation 1 of the list): the devices are not powered up yet"},
        {R"("power-down")", "\"power-down\" (operation 1 of the list): the devices are not powered up yet"},
        {R"("power-up", "program", "power-down", "verify")",
         "\"verify\" (operation 4 of the list): \"power-down\" (operation 3) switched the devices off"},
        {R"("power-up", "power-down", "power-down")",
         "\"power-down\" (operation 3 of the list): \"power-down\" (operation 2) switched the devices off"},
        {R"("power-up", "power-down", "power-up", "power-down", "blank-check")",
         "\"blank-check\" (operation 5 of the list): \"power-down\" (operation 4) switched the devices off"},
        {R"("read", "erase")", "\"read\" (operation 1 of the list): the devices are not powered up yet"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("[settings]\n[run]\noperations = [") + c.operations + "]\n";
        try {
            const JobSpec j = ParseJob(text, "j.toml");
            // A list that should have been refused but parsed fails here, because its expected
            // refusal isn't empty.
            EXPECT_EQ(c.refused, "") << c.operations;
            const std::string ops = c.operations;
            // One more than the commas: seven names have six commas, so repeated operations must
            // be kept and not merged.
            EXPECT_EQ(j.operations.size(), std::size_t(std::count(ops.begin(), ops.end(), ',') + 1)) << ops;
        } catch (const JobError& e) {
            EXPECT_EQ(std::string(e.what()), "j.toml: run.operations: expected \"power-up\" before " + c.refused)
                << c.operations;
        }
    }
}

// The image file is opened once, when the image is built, and judged by what
// was opened: a name swapped after the job was read for a FIFO or a
// directory is refused at once, and the open never waits for a writer.
TEST(JobFile, ImageFileIsJudgedByWhatIsOpened)
{
    const auto dir = std::filesystem::temp_directory_path() / ("nandjob_image_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto image = dir / "image.bin";
    // The kind is spliced into the expected message, so it must match the wording of the error,
    // article included.
    const struct {
        const char* kind;
        std::function<void()> swap;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(image.c_str(), 0600), 0); }},
        {"a directory", [&] { std::filesystem::create_directory(image); }},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left under this name. Opening a leftover FIFO for writing
        // would block until a reader came.
        std::filesystem::remove_all(image);
        std::ofstream(image, std::ios::binary) << std::string(2176, '\x11');
        const JobSpec job = ParseJob("[settings]\n[image]\nfile = \"image.bin\"\n", dir / "j.toml");
        // The file holds one page of 2176 bytes, yet the image is a whole block. This also proves
        // the job good before the swap, so the later refusal can only come from what replaced the
        // file.
        EXPECT_EQ(BuildImage(job).size(), DeviceSpec::block_bytes());
        // The name must be free, as mkfifo fails on an existing one.
        std::filesystem::remove(image);
        c.swap();
        // Built on a thread of its own: a build that waits on the FIFO is
        // let go by a writer that opens and closes it.
        auto built = std::async(std::launch::async, [&] {
            // The outcome is returned as a string either way, so "accepted" simply fails the
            // comparison below.
            try {
                BuildImage(job);
                return std::string("accepted");
            } catch (const JobError& e) {
                return std::string(e.what());
            }
        });
        if (built.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Non-fatal on purpose: leaving the scope would block in the future's destructor until
            // the build ended. O_NONBLOCK keeps this open from waiting in its turn if no reader is
            // there.
            ADD_FAILURE() << "the image build waits on " << c.kind;
            ::close(::open(image.c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_EQ(built.get(), (dir / "j.toml").string() + ": image.file: expected a regular file (" +
                                   image.string() + " is " + c.kind + ")");
    }
    std::filesystem::remove_all(dir);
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
