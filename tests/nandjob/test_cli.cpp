// The nandjob program as a person or a script runs it: exit codes, the
// one-line error of a bad job or command line (checked before anything
// runs), --version, --quiet and the scheme list.
#include <gtest/gtest.h>

#include "run_nandjob.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

Output Nandjob(const std::string& args)
{
    return nandjob_test::RunNandjob(NANDJOB_EXE, args, Dir() / "stderr");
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
    const struct {
        std::string job;   // job file text; empty: the args alone
        std::string args;  // after the job file
        std::string message;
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
        {Job("\"Bad block handling type\" = 1", "[image]\nsize = 4096\n"), "--dump " + file,
         "--dump: expected a directory (" + file + " is not one)"},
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
        const Output o = Nandjob(args);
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
