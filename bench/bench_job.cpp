// Whole jobs on the simulated programmer, each in a child process of its
// own so that its peak memory is its own.
//
// The production table: four sockets, "Skip Bad Blocks", factory bad blocks
// on two sockets, a random image of 1,000 blocks, on each controller kind:
//
//   accelerated, with read     power-up, erase, program, verify, read, power-down
//   nand-sb, with read         the same on the Super-Boost path
//   standard, with read        the same on the CPU path
//   standard, program and verify
//
// Each row prints the host wall time and the peak resident memory of the
// job beside the figures measured before the read-back and the CPU path
// were served in runs, and its goal (every row <= 3 s, rows with a read
// <= 450 MB); a row past its goal is reported as an error of the benchmark.
//
// Each job also prints a fingerprint of what the simulated programmer
// modelled: bus cycles by driver, board and device counters, the simulated
// time, and hashes of the report, the debug console and every page of every
// device.  A change that only makes the simulator faster leaves it as it
// was: the fingerprints taken before are kept here and each row says
// whether its own is the same.
//
// The older pair of jobs (the 1,004-block image, power-up, erase, program,
// verify and power-down, no bad blocks; also with the module's delay loops
// uncharged) still print their device times beside the NAND's own, and the
// 128 MiB four-socket job of the runner's tests is held to its CPU bound
// here rather than in the suite.
//
//   bench_job [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "full_image_job.h"
#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"
#include "platform/dbgcon.h"
#include "sim/clock.h"

namespace {

using nandjob::Controller;
using Op = nandjob::Operation;

// The older full job: the scheme's whole program area of random data, the
// device's 1,024 blocks less the 20 it may have bad.
nandjob::JobSpec FullJob(Controller controller)
{
    nandjob::JobSpec job;
    job.controller = controller;
    for (int s = 0; s < 4; ++s)
        job.sockets[s].number = s + 1;
    job.image.pattern = nandjob::ImageSpec::Pattern::Random;
    job.image.size = (job.device.blocks - 20) * job.device.block_bytes();
    job.settings.push_back({"Bad block handling type", std::uint32_t(1)});
    job.operations = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    return job;
}

// A job of the production table.
nandjob::JobSpec TableJob(Controller controller, bool read)
{
    nandjob::JobSpec job;
    job.controller = controller;
    for (int s = 0; s < 4; ++s)
        job.sockets[s].number = s + 1;
    job.sockets[1].bad_blocks = {7, 300, 301};
    job.sockets[3].random_bad_blocks = 12;
    job.sockets[3].seed = 35;
    job.image.pattern = nandjob::ImageSpec::Pattern::Random;
    job.image.size = 1000 * job.device.block_bytes();
    job.settings.push_back({"Bad block handling type", std::uint32_t(1)});
    job.operations = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify};
    if (read)
        job.operations.push_back(Op::Read);
    job.operations.push_back(Op::PowerDown);
    return job;
}

// The runner test's 128 MiB job on four sockets, program and verify.
nandjob::JobSpec QuickJob()
{
    return nandjob::ParseJob(jobbench::kFullImageJob, "full.toml");
}

struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void Add(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 0x100000001b3ull;
    }
    void Add(const std::string& s) { Add(s.data(), s.size()); }
};

// What the child sends back.
struct Figures {
    double job_host_s = 0, job_wall_s = 0, process_host_s = 0;
    long peak_kb = 0;
    bool passed = false;
    char fingerprint[512] = {};
};

// The fingerprint of a job that has run.
std::string Fingerprint(nandjob::Runner& runner, nandjob::JobReport report)
{
    sim::Programmer& prog = runner.programmer();
    const sim::Board& board = prog.board();
    Fnv rep;
    report.timing.host_cpu_s = 0;
    rep.Add(nandjob::FormatJson(report));
    // The module's main process prints beside the host's: its lines may
    // fall anywhere among the operation's, so the lines are hashed sorted
    // (leaving out the build time the module prints).
    std::vector<std::string> lines;
    std::istringstream console(platform::DebugConsoleText());
    for (std::string line; std::getline(console, line);)
        if (line.find("was built at") == std::string::npos)
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    Fnv con;
    for (const std::string& line : lines)
        con.Add(line + "\n");
    Fnv mem;
    for (int d = 0; d < 4; ++d) {
        const sim::NandDevice* nd = prog.device(d);
        if (!nd)
            continue;
        for (std::uint32_t b = 0; b < nd->geometry().blocks; ++b)
            for (std::uint32_t p = 0; p < nd->geometry().pages_per_block; ++p) {
                const std::vector<std::uint8_t> page = nd->ReadPage(b, p);
                mem.Add(page.data(), page.size());
            }
    }
    const sim::NandDevice* dev = prog.device(0);
    const auto& dc = dev->counters();
    const sim::BusCycleCounts& cpu = board.cpu_cycles();
    const sim::BusCycleCounts& sm = board.sm_cycles();
    const auto& bc = board.counters();
    char line[512];
    std::snprintf(line, sizeof line,
                  "device_ns %" PRIu64 " cpu %" PRIu64 "/%" PRIu64 "/%" PRIu64 "/%" PRIu64 "/%" PRIu64 " sm %" PRIu64
                  "/%" PRIu64 "/%" PRIu64 "/%" PRIu64 "/%" PRIu64 " accesses %" PRIu64 " runs %" PRIu64 "/%" PRIu64
                  " loads %" PRIu64 " model_errors %" PRIu64 " nand %" PRIu64 "/%" PRIu64 "/%" PRIu64 "/%" PRIu64
                  " busy_violations %" PRIu64 " report %016" PRIx64 " console %016" PRIx64 " devices %016" PRIx64,
                  prog.now_ns(), cpu.command, cpu.address, cpu.data_write, cpu.data_read, cpu.status_poll, sm.command,
                  sm.address, sm.data_write, sm.data_read, sm.status_poll, bc.cpu_accesses, bc.sm_program_runs,
                  bc.sm_compare_runs, bc.loads, board.ModelErrors(), dc.block_erases, dc.page_programs, dc.page_reads,
                  dc.resets, dc.busy_violations, rep.h, con.h, mem.h);
    return line;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a job in this (child) process and prints its lines.
Figures RunJobHere(const nandjob::JobSpec& job, const char* name, bool uncharged_delays, bool times)
{
    // Each operation of the job runs once: its time runs from its first
    // progress report to its last.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> op_span;
    std::vector<std::string> order;
    nandjob::RunOptions opt;
    if (times) {
        opt.progress = [&](const char* op, std::uint64_t, std::uint64_t) {
            const std::uint64_t now = sim::Clock().now_ns();
            auto it = op_span.find(op);
            if (it == op_span.end()) {
                op_span[op] = {now, now};
                order.push_back(op);
            } else {
                it->second.second = now;
            }
        };
    }
    if (uncharged_delays)
        opt.setup = [](sim::Programmer& prog) { prog.board().timing().cpu_spin_pass_ns = 0; };
    nandjob::Runner runner(job, opt);
    const double wall0 = WallSeconds();
    nandjob::JobReport report = runner.Run();
    const double wall = WallSeconds() - wall0;

    Figures f;
    f.job_host_s = report.timing.host_cpu_s;
    f.job_wall_s = wall;
    f.passed = report.ExitCode() == 0 && !report.setup_failed;
    if (!f.passed)
        std::printf("%s", nandjob::FormatText(report, {false}).c_str());
    sim::Programmer& prog = runner.programmer();
    const sim::Board& board = prog.board();

    if (times) {
        std::printf("%s: device time %.6f s;", name, double(report.timing.device_us) / 1e6);
        std::map<std::string, std::uint64_t> op_ns;
        for (const std::string& op : order) {
            op_ns[op] = op_span[op].second - op_span[op].first;
            std::printf(" %s %.6f s", op.c_str(), double(op_ns[op]) / 1e9);
        }
        std::printf("\n");
        // The NAND's own time for the erase, program and verify done: the
        // array times of one device (the sockets work in parallel) and every
        // data cycle at the state machine's cycle time.
        const auto& dc = prog.device(0)->counters();
        const auto& nt = prog.config().timing;
        const sim::BusCycleCounts& cpu = board.cpu_cycles();
        const sim::BusCycleCounts& sm = board.sm_cycles();
        const std::uint64_t nand_ns =
            dc.block_erases * nt.erase_ns + dc.page_programs * nt.program_ns + dc.page_reads * nt.read_ns +
            (cpu.data_write + cpu.data_read + sm.data_write + sm.data_read) * board.config().timing.sm_cycle_ns;
        const std::uint64_t epv = op_ns["erase"] + op_ns["program"] + op_ns["verify"];
        std::printf("%s: erase+program+verify %.6f s = %.4f x the NAND's own %.6f s\n", name, double(epv) / 1e9,
                    nand_ns ? double(epv) / double(nand_ns) : 0.0, double(nand_ns) / 1e9);
    }
    const std::string fp = Fingerprint(runner, report);
    std::snprintf(f.fingerprint, sizeof f.fingerprint, "%s", fp.c_str());
    std::printf("%s: fingerprint %s\n", name, fp.c_str());
    return f;
}

// Runs `child` in a process of its own: its figures with the process's CPU
// time and peak memory, or false when the process failed.
bool InChild(const std::function<Figures()>& child, Figures& f)
{
    std::fflush(stdout);
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        Figures c = child();
        std::fflush(stdout);
        const ssize_t n = write(fd[1], &c, sizeof c);
        _exit(n == ssize_t(sizeof c) ? 0 : 1);
    }
    close(fd[1]);
    const ssize_t n = read(fd[0], &f, sizeof f);
    close(fd[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    if (n != ssize_t(sizeof f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    f.process_host_s =
        double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    f.peak_kb = ru.ru_maxrss;
    return true;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0;
    in >> one >> five;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f/%.1f", one, five);
    return buf;
}

void FullJobBench(benchmark::State& state)
{
    const bool sb = state.range(0) != 0;
    const bool uncharged = state.range(1) != 0;
    const std::string label = std::string(sb ? "nand-sb" : "accelerated") + (uncharged ? " (delays uncharged)" : "");
    const char* name = label.c_str();
    Figures f;
    for (auto _ : state) {
        const Controller c = sb ? Controller::NandSB : Controller::Accelerated;
        if (!InChild([&] { return RunJobHere(FullJob(c), name, uncharged, true); }, f)) {
            state.SkipWithError("the job's process failed");
            return;
        }
        state.SetIterationTime(f.job_host_s);
    }
    if (!f.passed)
        state.SkipWithError("a socket failed");
    std::printf("%s: host %.3f s for the job (%.3f s with the image built), peak memory %.1f MB\n", name, f.job_host_s,
                f.process_host_s, double(f.peak_kb) / 1024.0);
    state.SetLabel(name);
    state.counters["host_s"] = f.job_host_s;
    state.counters["peak_MB"] = double(f.peak_kb) / 1024.0;
}

// A row of the production table: the job, its figures before, its goal and
// the fingerprint taken before.
struct Row {
    const char* name;
    Controller controller;
    bool read;
    double before_s, before_mb;  // host wall time and peak memory before
    double goal_s, goal_mb;      // 0: no goal
    const char* fingerprint;     // before
};

// The figures before: the best of two runs on this 15-core machine while
// other builds and tests ran beside them (load 4 to 26).  The fingerprints
// are those of the same jobs on the code before the change once the write
// guard and the verdict work were in (they added 1,020 to 1,030 register
// accesses and about 100 us of device time to each job and changed the
// report; console and the bytes on flash are the same).
const Row kRows[] = {
    {"accelerated, with read", Controller::Accelerated, true, 13.7, 858, 3.0, 450,
     "device_ns 96615180600 cpu 1310048/1049568/4096/557064736/3878824 sm "
     "448000/512000/139264000/139264000/20928000 accesses 873927310 runs 64000/64000 loads 0 model_errors 0 nand "
     "1012/64000/324096/1196 busy_violations 0 report f64cce4a3987d856 console f257c94055bc7d67 devices "
     "1e0f907921f42bc5"},
    {"nand-sb, with read", Controller::NandSB, true, 13.0, 858, 3.0, 450,
     "device_ns 96859692600 cpu 1310064/1049568/4096/557066720/3879824 sm "
     "448000/512000/139264000/139264000/20928000 accesses 876363430 runs 64000/64000 loads 127904 model_errors 0 "
     "nand 1012/64000/324096/1196 busy_violations 0 report d73df2a8a13de213 console d11173fc81d000ba devices "
     "1e0f907921f42bc5"},
    {"standard, with read", Controller::Standard, true, 21.4, 858, 3.0, 450,
     "device_ns 131702451600 cpu 1885952/1561504/139268096/696328704/14438744 sm 0/0/0/0/0 accesses 1025441060 runs "
     "0/0 loads 0 model_errors 0 nand 1012/64000/324096/1180 busy_violations 0 report 87bfb42b42a48172 console "
     "5e501f7b8c98965f devices 1e0f907921f42bc5"},
    {"standard, program and verify", Controller::Standard, false, 11.3, 311, 3.0, 0,
     "device_ns 66702886000 cpu 605568/537248/139268096/139272704/10854424 sm 0/0/0/0/0 accesses 440985564 runs 0/0 "
     "loads 0 model_errors 0 nand 1012/64000/68096/1116 busy_violations 0 report 4cf756d50424c8ea console "
     "e6d0b35bd2b13517 devices 1e0f907921f42bc5"},
};

void TableJobBench(benchmark::State& state)
{
    const Row& row = kRows[state.range(0)];
    Figures f;
    const std::string load = LoadAverage();
    for (auto _ : state) {
        if (!InChild([&] { return RunJobHere(TableJob(row.controller, row.read), row.name, false, false); }, f)) {
            state.SkipWithError("the job's process failed");
            return;
        }
        state.SetIterationTime(f.job_wall_s);
    }
    const double mb = double(f.peak_kb) / 1024.0;
    const bool same = std::strcmp(f.fingerprint, row.fingerprint) == 0;
    std::printf("%s: host wall %.2f s (cpu %.2f s), peak %.0f MB; before %.2f s, %.0f MB; goal <= %.0f s%s; "
                "load %s; fingerprint %s\n",
                row.name, f.job_wall_s, f.job_host_s, mb, row.before_s, row.before_mb, row.goal_s,
                row.goal_mb ? (", <= " + std::to_string(int(row.goal_mb)) + " MB").c_str() : "", load.c_str(),
                same ? "as before" : "CHANGED");
    state.SetLabel(row.name);
    state.counters["wall_s"] = f.job_wall_s;
    state.counters["peak_MB"] = mb;
    if (!f.passed)
        state.SkipWithError("a socket failed");
    else if ((row.goal_s && f.job_wall_s > row.goal_s) || (row.goal_mb && mb > row.goal_mb))
        state.SkipWithError("past its goal");
}

// The 128 MiB four-socket job stays well under a minute of host CPU.
void QuickJobBench(benchmark::State& state)
{
    constexpr double kBoundS = 60.0;
    Figures f;
    for (auto _ : state) {
        if (!InChild([&] { return RunJobHere(QuickJob(), "128 MiB on four sockets", false, false); }, f)) {
            state.SkipWithError("the job's process failed");
            return;
        }
        state.SetIterationTime(f.job_host_s);
    }
    std::printf("128 MiB on four sockets: host cpu %.2f s (bound %.0f s)\n", f.job_host_s, kBoundS);
    state.counters["host_s"] = f.job_host_s;
    if (!f.passed)
        state.SkipWithError("a socket failed");
    else if (f.job_host_s >= kBoundS)
        state.SkipWithError("past its CPU bound");
}

}  // namespace

BENCHMARK(TableJobBench)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(QuickJobBench)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(FullJobBench)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
