// The nandjob program as a person or a script runs it: exit codes, the
// one-line error of a bad job or command line (checked before anything
// runs), --version, --quiet and the scheme list.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "run_nandjob.h"

namespace {

using nandjob_test::Output;

const std::filesystem::path& Dir()
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("nandjob_cli_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Runs a program of the build with args; `input`, when given, is a shell
// command whose output is the program's standard input.
Output RunProgram(const std::string& exe, const std::string& args, const std::string& input = "")
{
    return nandjob_test::RunNandjob(exe, args, Dir() / "stderr", input);
}

Output Nandjob(const std::string& args, const std::string& input = "")
{
    return RunProgram(NANDJOB_EXE, args, input);
}

std::filesystem::path TempFile(const std::string& name, const std::string& text)
{
    const std::filesystem::path p = Dir() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// A job that would run quickly: its settings, image and run in full.
std::string Job(const std::string& settings, const std::string& rest = "")
{
    return "[settings]\n" + settings + "\n" + rest;
}

// Bad input of every kind: one line on standard error, exit 2, nothing run
// (nothing on standard output, no dump written).
TEST(Cli, BadInputIsOneLineAndExitTwoBeforeAnythingRuns)
{
    const std::string mains = TempFile("mains.bin", std::string(3 * 2048, '\x11')).string();
    const std::string ragged = TempFile("ragged.bin", std::string(2176 + 5, '\x11')).string();
    const std::string file = TempFile("a_file", "x").string();
    const std::string fifo = (Dir() / "image.fifo").string();
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing_mtk = (Dir() / "mtk-im-file.bin").string();
    std::filesystem::remove(missing_mtk);
    const std::string scheme = "\"Bad block handling type\" = 1";
    const std::string powered = scheme + "\n[[socket]]\nnumber = 1\nbad_blocks = [2]\n";
    const struct {
        std::string job;   // job file text; empty: the args alone
        std::string args;  // after the job file
        std::string message;
        std::string input = "";  // a command whose output is standard input
    } cases[] = {
        {"", "--frobnicate",
         "The following argument was not expected: --frobnicate (nandjob --help lists the options)"},
        {"", "/nonexistent/job.toml", "/nonexistent/job.toml: file: expected a readable job file"},
        {Job("", "[controller]\nkind = \"turbo\"\n"), "",
         "@: controller.kind: expected \"standard\", \"accelerated\" or \"nand-sb\""},
        {Job("\"Bad block handling type\" = 2"), "--dump " + (Dir() / "never").string(),
         "@: settings.\"Bad block handling type\": expected a registered scheme identifier (`nandjob schemes` "
         "lists them), not 2"},
        {Job("\"Bad block handling type\" = \"1\""), "",
         "@: settings.\"Bad block handling type\": expected a scheme identifier, a number (`nandjob schemes` lists "
         "them)"},
        {Job("", "[device]\nspare_bytes = 64\n"), "",
         "@: device.spare_bytes: expected 128: the module drives one NAND type, 1024 blocks of 64 pages of "
         "2048 + 128 bytes on an 8-bit bus"},
        {Job("", "[run]\noperations = []\n"), "",
         "@: run.operations: expected an array of one or more operation names"},
        {Job("", "[image]\nsize = \"17179869184GiB\"\n"), "",
         "@: image.size: expected a size up to 142606336 bytes, such as 4096, \"64KiB\" or \"4MB\" (17179869184 "
         "multiplied by gib factor would cause number overflow. Use smaller value.)"},
        {Job("\"Bad block handling type\" = 1", "[image]\nfile = \"" + mains + "\"\n"), "",
         "@: image.file: expected a whole number of 2176-byte pages (main then spare area of each); " + mains +
             " has 6144 bytes, a whole number of 2048-byte main areas: a main-area-only image takes [image] spare "
             "= false"},
        {Job("\"Bad block handling type\" = 1", "[image]\nfile = \"" + ragged + "\"\n"), "",
         "@: image.file: expected a whole number of 2176-byte pages (main then spare area of each); " + ragged +
             " has 2181 bytes"},
        {Job(scheme, "[image]\nsize = 4096\n"), "--dump " + file, "--dump: expected a directory (" + file + " is not one)"},
        // Devices are touched only while powered: before the first power-up
        // no socket has a bad-block list to keep writes off its bad blocks.
        {Job(powered, "[run]\noperations = [\"program\", \"verify\"]\n"), "--dump " + (Dir() / "never").string(),
         "@: run.operations: expected \"power-up\" before \"program\" (operation 1 of the list): the devices are not "
         "powered up yet"},
        {Job(powered, "[run]\noperations = [\"program\", \"power-up\"]\n"), "",
         "@: run.operations: expected \"power-up\" before \"program\" (operation 1 of the list): the devices are not "
         "powered up yet"},
        {Job(powered, "[run]\noperations = [\"power-up\", \"power-down\", \"id-check\", \"power-up\"]\n"), "",
         "@: run.operations: expected \"power-up\" before \"id-check\" (operation 3 of the list): \"power-down\" "
         "(operation 2) switched the devices off"},
        // A size of 0 is not the default; an empty file name is not "no file".
        {Job("", "[image]\nsize = 0\n"), "",
         "@: image.size: expected a size of at least 1 byte (leave size out for the default)"},
        {Job("", "[image]\nfile = \"\"\n"), "",
         "@: image.file: expected the name of an image file (leave file out for a pattern)"},
        // Files are judged by what was opened: a FIFO is refused without
        // waiting for a writer, a directory is no image.
        {Job(scheme, "[image]\nfile = \"" + fifo + "\"\n"), "",
         "@: image.file: expected a regular file (" + fifo + " is a FIFO)"},
        {Job(scheme, "[image]\nfile = \"" + Dir().string() + "\"\n"), "",
         "@: image.file: expected a regular file (" + Dir().string() + " is a directory)"},
        {Job(scheme, "[image]\nfile = \"" + missing_mtk + "\"\n"), "",
         "@: image.file: expected a readable file (" + missing_mtk +
             " is not: No such file or directory; mtkimages writes the MediaTek example images: "
             "./build/tools/mtkimages examples)"},
        {"", Dir().string(), Dir().string() + ": file: expected a job file, not a directory"},
        // A job file is read up to a bound, from a file or a stream.
        {"", "/dev/stdin", "/dev/stdin: file: expected a job file of at most 1048576 bytes",
         "head -c 3000000 /dev/zero"},
    };
    int k = 0;
    for (const auto& c : cases) {
        std::string args = c.args;
        std::string message = c.message;
        if (!c.job.empty()) {
            const std::string path = TempFile("bad" + std::to_string(k++) + ".toml", c.job).string();
            args = path + " " + args;
            if (message.rfind("@", 0) == 0)
                message = path + message.substr(1);
        }
        const Output o = Nandjob(args, c.input);
        EXPECT_EQ(o.code, 2) << args;
        EXPECT_EQ(o.err, message + "\n") << args;
        EXPECT_EQ(o.out, "") << args;
    }
    EXPECT_EQ(std::filesystem::file_size(file), 1u);  // the dump never touched it
    EXPECT_FALSE(std::filesystem::exists(Dir() / "never"));
}

TEST(Cli, VersionQuietAndSchemes)
{
    Output o = Nandjob("--version");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out.rfind("nandjob ", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("\nModule: Veltrane Corporation Algorithm\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  Signature="), std::string::npos) << o.out;

    o = Nandjob("schemes");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out.rfind("0\tNone\tbbm/schemes/direct/BBMgr_None.cpp\n", 0), 0u) << o.out.substr(0, 200);
    EXPECT_NE(o.out.find("\n1\tSkip Bad Blocks\tbbm/schemes/direct/BBMgr_Skip.cpp\n"), std::string::npos);

    const std::string job = TempFile("quiet.toml", Job("\"Bad block handling type\" = 1",
                                                       "[image]\nsize = 4096\n[run]\noperations = [\"power-up\"]\n"))
                                .string();
    o = Nandjob(job + " --quiet");
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_EQ(o.out.find("Event log:"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Result: pass\n"), std::string::npos) << o.out;
    o = Nandjob(job);
    EXPECT_NE(o.out.find("Event log:\n"), std::string::npos) << o.out;
}

// --help of both programs: the placeholders a person fills in, the
// program's name as typed (not the build's path), the exit codes.
TEST(Cli, HelpOfBothPrograms)
{
    const Output o = Nandjob("--help");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out.find(NANDJOB_EXE), std::string::npos) << o.out;
    for (const char* text : {"Usage: nandjob [OPTIONS] [job]", "  job JOB.toml ", "  --dump DIR ", "Exit codes:\n",
                             "  0  every populated socket passed\n", "  1  some socket failed", "  2  the job file"})
        EXPECT_NE(o.out.find(text), std::string::npos) << text << "\n" << o.out;

    // mtkimages takes --help as a request, not as the directory to write.
    const std::filesystem::path cwd = Dir() / "mtkimages_cwd";
    std::filesystem::remove_all(cwd);
    std::filesystem::create_directories(cwd / "--help");
    const std::string in_cwd = "cd " + cwd.string() + " && " + MTKIMAGES_EXE;
    Output m = RunProgram(in_cwd, "--help");
    EXPECT_EQ(m.code, 0) << m.err;
    EXPECT_EQ(m.err, "");
    EXPECT_NE(m.out.find("Usage: mtkimages [OPTIONS] dir"), std::string::npos) << m.out;
    EXPECT_NE(m.out.find("  dir DIR "), std::string::npos) << m.out;
    EXPECT_NE(m.out.find("Exit codes: 0 every image written"), std::string::npos) << m.out;
    EXPECT_TRUE(std::filesystem::is_empty(cwd / "--help"));
    m = RunProgram(in_cwd, "");
    EXPECT_EQ(m.code, 2);
    EXPECT_EQ(m.err, "dir is required (mtkimages --help lists the options)\n");
    // And it still writes the images where it is told.
    m = RunProgram(in_cwd, "out");
    ASSERT_EQ(m.code, 1) << "the directory must exist";
    std::filesystem::create_directories(cwd / "out");
    m = RunProgram(in_cwd, "out");
    EXPECT_EQ(m.code, 0) << m.err;
    EXPECT_EQ(m.out, "out/mtk-im-file.bin\nout/mtk-wct.bin\nout/mtk-fdm.bin\n");
}

// On a terminal the progress bar is redrawn at most ten times a second,
// however many blocks the job walks.
TEST(Cli, ProgressOnATerminalIsThrottled)
{
    const std::string job = TempFile("progress.toml", Job("\"Bad block handling type\" = 1",
                                                          "[controller]\nkind = \"accelerated\"\n[image]\nsize = "
                                                          "\"8MiB\"\n[run]\noperations = [\"power-up\", \"erase\", "
                                                          "\"blank-check\", \"program\", \"verify\"]\n"))
                                .string();
    const auto t0 = std::chrono::steady_clock::now();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Standard error stays on the terminal; the report goes elsewhere.
        std::freopen("/dev/null", "w", stdout);
        ::execl(NANDJOB_EXE, NANDJOB_EXE, job.c_str(), "--quiet", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string tty;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break;  // EIO once the program has closed the terminal
        tty.append(buf, std::size_t(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << tty;

    std::size_t draws = 0;
    for (std::size_t at = tty.find(" blocks"); at != std::string::npos; at = tty.find(" blocks", at + 1))
        ++draws;
    EXPECT_GE(draws, 1u) << "the bar was never drawn";
    EXPECT_LE(double(draws), 1 + 10 * seconds) << draws << " draws in " << seconds << " s";
    // A drawn bar and its clearing take some 200 bytes.
    EXPECT_LE(double(tty.size()), 200 * (1 + 10 * seconds) + 1000) << tty.size() << " bytes";
    // The last bar is cleared from the line.
    ASSERT_FALSE(tty.empty());
    EXPECT_EQ(tty.back(), '\r') << tty.substr(tty.size() > 200 ? tty.size() - 200 : 0);
}

// The third column is the file that registers the scheme: found from the
// source root, holding that identifier's registration.
TEST(Cli, SchemesNameTheFileThatRegistersEach)
{
    const Output o = Nandjob("schemes");
    ASSERT_EQ(o.code, 0);
    std::istringstream lines(o.out);
    std::string line;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        const std::size_t a = line.find('\t'), b = line.rfind('\t');
        ASSERT_NE(a, b);
        const std::string id = line.substr(0, a), file = line.substr(b + 1);
        std::ifstream in(std::filesystem::path(SOURCE_DIR) / file);
        ASSERT_TRUE(in) << file;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("BBM_REGISTER(" + id + ","), std::string::npos);
    }
}

}  // namespace
