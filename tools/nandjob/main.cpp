// nandjob: runs a production job on the simulated programmer.
//
//   nandjob JOB.toml [--json] [--quiet] [--dump DIR]
//   nandjob schemes
//   nandjob --version
//
// Exit codes: 0 every populated socket passed, 1 some socket failed or did
// not complete the operations, or the run itself failed, 2 the job file or
// the command line is wrong (nothing is run) or the module refused the job
// at initialize.
#include "bbm/registry.h"
#include "frame/LmAlgInit.h"
#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>

namespace {

// A one-line progress bar on standard error, for a person at a terminal.
// It is drawn at most ten times a second, whatever the rate of the calls: a
// job walks thousands of blocks a second.
class ProgressBar {
public:
    void operator()(const char* op, std::uint64_t done, std::uint64_t total)
    {
        const auto now = std::chrono::steady_clock::now();
        if (done >= total) {
            // The operation is over: its bar, if one was drawn, goes.
            if (m_drawn_width) {
                std::fprintf(stderr, "\r%*s\r", m_drawn_width, "");
                std::fflush(stderr);
                m_drawn_width = 0;
            }
            return;
        }
        if (m_drawn_any && now - m_last < kInterval)
            return;
        m_last = now;
        m_drawn_any = true;
        constexpr int kWidth = 40;
        const int filled = int(done * kWidth / total);
        std::string bar(std::size_t(filled), '#');
        bar.resize(kWidth, '.');
        char line[256];
        const int n = std::snprintf(line, sizeof line, "%-12s [%s] %3d%% %6llu/%llu blocks", op, bar.c_str(),
                                    int(done * 100 / total), static_cast<unsigned long long>(done),
                                    static_cast<unsigned long long>(total));
        const int width = std::min<int>(n, int(sizeof line) - 1);
        // Padded over what the last bar left on the line.
        std::fprintf(stderr, "\r%s%*s", line, std::max(0, m_drawn_width - width), "");
        std::fflush(stderr);
        m_drawn_width = std::max(width, m_drawn_width);
    }

private:
    static constexpr std::chrono::milliseconds kInterval{100};
    std::chrono::steady_clock::time_point m_last;
    bool m_drawn_any = false;
    int m_drawn_width = 0;  // columns the bar on the line takes; 0: none
};

// The program's version and the module's signature record: its identity,
// then one key=value line each.
std::string VersionText()
{
    const char* rec = algo_signature.bytes;
    std::string text =
        "nandjob " NANDJOB_VERSION "\nModule: " + std::string(rec, strnlen(rec, kAlgoSignatureIdentityBytes)) + "\n";
    const char* lines = rec + kAlgoSignatureIdentityBytes;
    std::string rest(lines, strnlen(lines, kAlgoSignatureBytes - kAlgoSignatureIdentityBytes));
    std::size_t at = 0;
    while (at < rest.size()) {
        const std::size_t end = std::min(rest.find('\n', at), rest.size());
        if (end > at)
            text += "  " + rest.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return text;
}

// The dump directory, made if need be; an error line when it cannot take
// the dump (checked before the job runs).
std::string CheckDumpDir(const std::filesystem::path& dir)
{
    std::error_code ec;
    if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec))
        return "--dump: expected a directory (" + dir.string() + " is not one)";
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return "--dump: expected a directory that can be made (" + dir.string() + ": " + ec.message() + ")";
    const std::filesystem::path probe = dir / ".nandjob-dump-check";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out)
            return "--dump: expected a writable directory (" + dir.string() + " is not)";
    }
    std::filesystem::remove(probe, ec);
    return "";
}

int Run(const std::string& job_path, bool json, bool quiet, const std::string& dump_dir)
{
    try {
        nandjob::JobSpec job = nandjob::LoadJob(job_path);
        nandjob::RunOptions options;
        if (isatty(STDERR_FILENO))
            options.progress = ProgressBar();
        // The job and its image are checked first, then the dump's place:
        // nothing is run or written for a job that cannot run.
        nandjob::Runner runner(job, options);
        if (!dump_dir.empty()) {
            const std::string error = CheckDumpDir(dump_dir);
            if (!error.empty()) {
                std::cerr << error << "\n";
                return 2;
            }
        }
        nandjob::JobReport report = runner.Run();
        if (!dump_dir.empty())
            report.dump_error = runner.Dump(dump_dir);
        nandjob::TextOptions text;
        text.event_log = !quiet;
        std::cout << (json ? nandjob::FormatJson(report) : nandjob::FormatText(report, text));
        return report.ExitCode();
    } catch (const nandjob::JobError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << job_path << ": the job needs more memory than this machine gives\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << job_path << ": " << e.what() << "\n";
        return 1;
    } catch (...) {
        std::cerr << job_path << ": the job ended with an unknown error\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Runs a production job on the simulated NAND programmer", "nandjob"};
    std::string job_path;
    bool json = false;
    bool quiet = false;
    bool version = false;
    std::string dump_dir;
    app.add_option("job", job_path, "job file (TOML); docs/job-file.md describes it")->type_name("JOB.toml");
    app.add_flag("--json", json, "print the report as one JSON document");
    app.add_flag("--quiet", quiet, "leave the event log out of the report");
    app.add_flag("--version", version, "print the version and the module's signature");
    app.add_option("--dump", dump_dir, "write each populated socket's raw contents to DIR/socketN.bin")
        ->type_name("DIR");
    CLI::App* schemes = app.add_subcommand("schemes", "list the registered bad-block schemes");
    app.footer("Exit codes:\n"
               "  0  every populated socket passed\n"
               "  1  some socket failed or did not complete the job's operations, or the run itself failed\n"
               "  2  the job file or the command line is wrong (nothing was run and nothing written), or\n"
               "     the module refused the job at initialize, before any device was touched");
    try {
        app.parse(argc, argv);
        if (!version && !*schemes && job_path.empty())
            throw CLI::RequiredError("job");
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << e.what() << " (nandjob --help lists the options)\n";
        return 2;
    }

    if (version) {
        std::cout << VersionText();
        return 0;
    }
    if (*schemes) {
        for (const auto& [id, name] : nandjob::RegisteredSchemes())
            std::cout << id << "\t" << name << "\t" << RegisteredSchemeSource(id) << "\n";
        return 0;
    }
    return Run(job_path, json, quiet, dump_dir);
}
