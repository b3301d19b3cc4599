// nandjob: runs a production job on the simulated programmer.
//
//   nandjob JOB.toml [--json] [--dump DIR]
//   nandjob schemes
//
// Exit codes: 0 every populated socket passed, 1 some socket failed, 2 the
// job file or the command line is wrong (nothing is run).
#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

// A one-line progress bar on standard error, for a person at a terminal.
void Progress(const char* op, std::uint64_t done, std::uint64_t total)
{
    constexpr int kWidth = 40;
    const int filled = total ? int(done * kWidth / total) : kWidth;
    std::string bar(std::size_t(filled), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r%-12s [%s] %3d%%", op, bar.c_str(), total ? int(done * 100 / total) : 100);
    if (done >= total)
        std::fprintf(stderr, "\r%-*s\r", kWidth + 20, "");
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Runs a production job on the simulated NAND programmer"};
    std::string job_path;
    bool json = false;
    std::string dump_dir;
    app.add_option("job", job_path, "job file (TOML)");
    app.add_flag("--json", json, "print the report as one JSON document");
    app.add_option("--dump", dump_dir, "write each populated socket's raw contents to DIR/socketN.bin");
    CLI::App* schemes = app.add_subcommand("schemes", "list the registered bad-block schemes");
    try {
        app.parse(argc, argv);
        if (!*schemes && job_path.empty())
            throw CLI::RequiredError("job");
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (*schemes) {
        for (const auto& [id, name] : nandjob::RegisteredSchemes())
            std::cout << id << "\t" << name << "\n";
        return 0;
    }

    try {
        nandjob::JobSpec job = nandjob::LoadJob(job_path);
        nandjob::RunOptions options;
        if (isatty(STDERR_FILENO))
            options.progress = Progress;
        nandjob::Runner runner(job, options);
        nandjob::JobReport report = runner.Run();
        if (!dump_dir.empty())
            runner.Dump(dump_dir);
        std::cout << (json ? nandjob::FormatJson(report) : nandjob::FormatText(report));
        return report.ExitCode();
    } catch (const nandjob::JobError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}
