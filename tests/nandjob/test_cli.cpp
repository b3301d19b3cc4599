// The nandjob program as a person or a script runs it: exit codes, the
// one-line error of a bad job file, --json, --dump and the scheme list.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Output {
    int code = -1;
    std::string out, err;
};

Output Nandjob(const std::string& args)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string err_file = (dir / ("nandjob_err_" + std::to_string(::getpid()))).string();
    const std::string cmd = std::string(NANDJOB_EXE) + " " + args + " 2>" + err_file;
    Output o;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        o.out.append(buf, n);
    const int status = ::pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(err_file);
    o.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    std::filesystem::remove(err_file);
    return o;
}

std::filesystem::path TempJob(const std::string& name, const std::string& text)
{
    const std::filesystem::path p = std::filesystem::temp_directory_path() / name;
    std::ofstream(p) << text;
    return p;
}

TEST(Cli, MalformedJobIsOneLineAndExitTwo)
{
    const auto job = TempJob("nandjob_bad.toml", "[settings]\n[controller]\nkind = \"turbo\"\n");
    Output o = Nandjob(job.string());
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, job.string() +
                         ": controller.kind: expected \"standard\", \"accelerated\" or \"nand-sb\"\n");
    EXPECT_EQ(o.out, "");  // nothing ran

    o = Nandjob("/nonexistent/job.toml");
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "/nonexistent/job.toml: file: expected a readable job file\n");

    o = Nandjob("--frobnicate x.toml");
    EXPECT_EQ(o.code, 2);
}

TEST(Cli, SchemesListsTheRegistry)
{
    Output o = Nandjob("schemes");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out.rfind("0\tNone\n", 0), 0u) << o.out.substr(0, 200);
    EXPECT_NE(o.out.find("\n1\tSkip Bad Blocks\n"), std::string::npos);
}

}  // namespace
