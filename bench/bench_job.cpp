// The full production job on the simulated programmer, on the state-machine
// ("accelerated") and the Super-Boost ("nand-sb") paths side by side: four
// sockets, "Skip Bad Blocks", a random image filling the program area of
// the 1,024-block device, power-up, erase, program, verify, power-down.  Each path runs in a child
// process of its own, so that its peak memory is its own.
//
// Per path it prints the host CPU time of the job (the runner's figure, and
// the child process's total with the image built), its peak resident
// memory, the simulated device time of each operation beside the NAND's own
// time for the work done (array times plus the bus cycles at the state
// machine's cycle), and a fingerprint of what the simulated programmer
// modelled: bus cycles by driver, board and device counters, and hashes of
// the report, the debug console and the devices' contents.  A change that
// only makes the simulator faster leaves the fingerprint as it was.
//
// The second pair of runs leaves the module's delay loops uncharged, as the
// board did before it charged them: its fingerprint compares with figures
// taken before that change.
//
//   bench_job [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"
#include "platform/dbgcon.h"
#include "sim/clock.h"

namespace {

nandjob::JobSpec FullJob(nandjob::Controller controller)
{
    nandjob::JobSpec job;
    job.controller = controller;
    for (int s = 0; s < 4; ++s)
        job.sockets[s].number = s + 1;
    // Random data over the scheme's whole program area: the device's 1,024
    // blocks less the 20 it may have bad (the runner refuses data past it).
    job.image.pattern = nandjob::ImageSpec::Pattern::Random;
    job.image.size = (job.device.blocks - 20) * job.device.block_bytes();
    job.settings.push_back({"Bad block handling type", std::uint32_t(1)});
    using Op = nandjob::Operation;
    job.operations = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify, Op::PowerDown};
    return job;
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
    double job_host_s = 0, process_host_s = 0;
    long peak_kb = 0;
    bool passed = false;
};

// Runs the job in this (child) process and prints its lines.
Figures RunInChild(nandjob::Controller controller, const char* name, bool uncharged_delays)
{
    // Each operation of the job runs once: its time runs from its first
    // progress report to its last.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> op_span;
    std::vector<std::string> order;
    nandjob::RunOptions opt;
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
    if (uncharged_delays)
        opt.setup = [](sim::Programmer& prog) { prog.board().timing().cpu_spin_pass_ns = 0; };
    nandjob::Runner runner(FullJob(controller), opt);
    nandjob::JobReport report = runner.Run();

    Figures f;
    f.job_host_s = report.timing.host_cpu_s;
    f.passed = report.ExitCode() == 0 && !report.setup_failed;
    sim::Programmer& prog = runner.programmer();
    const sim::Board& board = prog.board();

    std::printf("%s: device time %.6f s;", name, double(report.timing.device_us) / 1e6);
    std::map<std::string, std::uint64_t> op_ns;
    for (const std::string& op : order) {
        op_ns[op] = op_span[op].second - op_span[op].first;
        std::printf(" %s %.6f s", op.c_str(), double(op_ns[op]) / 1e9);
    }
    std::printf("\n");

    // The NAND's own time for the erase, program and verify done: the array
    // times of one device (the sockets work in parallel) and every data
    // cycle at the state machine's cycle time.
    const sim::NandDevice* dev = prog.device(0);
    const auto& dc = dev->counters();
    const auto& nt = prog.config().timing;
    const sim::BusCycleCounts& cpu = board.cpu_cycles();
    const sim::BusCycleCounts& sm = board.sm_cycles();
    const std::uint64_t nand_ns =
        dc.block_erases * nt.erase_ns + dc.page_programs * nt.program_ns + dc.page_reads * nt.read_ns +
        (cpu.data_write + cpu.data_read + sm.data_write + sm.data_read) * board.config().timing.sm_cycle_ns;
    const std::uint64_t epv = op_ns["erase"] + op_ns["program"] + op_ns["verify"];
    std::printf("%s: erase+program+verify %.6f s = %.4f x the NAND's own %.6f s\n", name, double(epv) / 1e9,
                nand_ns ? double(epv) / double(nand_ns) : 0.0, double(nand_ns) / 1e9);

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
    const auto& bc = board.counters();
    std::printf("%s: fingerprint device_ns %" PRIu64 " cpu %" PRIu64 "/%" PRIu64 "/%" PRIu64 "/%" PRIu64 "/%" PRIu64
                " sm %" PRIu64 "/%" PRIu64 "/%" PRIu64 "/%" PRIu64 "/%" PRIu64 " accesses %" PRIu64 " runs %" PRIu64
                "/%" PRIu64 " loads %" PRIu64 " model_errors %" PRIu64 " nand %" PRIu64 "/%" PRIu64 "/%" PRIu64
                "/%" PRIu64 " busy_violations %" PRIu64 " report %016" PRIx64 " console %016" PRIx64
                " devices %016" PRIx64 "\n",
                name, prog.now_ns(), cpu.command, cpu.address, cpu.data_write, cpu.data_read, cpu.status_poll,
                sm.command, sm.address, sm.data_write, sm.data_read, sm.status_poll, bc.cpu_accesses,
                bc.sm_program_runs, bc.sm_compare_runs, bc.loads, board.ModelErrors(), dc.block_erases,
                dc.page_programs, dc.page_reads, dc.resets, dc.busy_violations, rep.h, con.h, mem.h);
    return f;
}

void FullJobBench(benchmark::State& state)
{
    const bool sb = state.range(0) != 0;
    const bool uncharged = state.range(1) != 0;
    const std::string label = std::string(sb ? "nand-sb" : "accelerated") + (uncharged ? " (delays uncharged)" : "");
    const char* name = label.c_str();
    Figures f;
    for (auto _ : state) {
        std::fflush(stdout);
        int fd[2];
        if (pipe(fd) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(fd[0]);
            Figures c =
                RunInChild(sb ? nandjob::Controller::NandSB : nandjob::Controller::Accelerated, name, uncharged);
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
        if (n != ssize_t(sizeof f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the job's process failed");
            return;
        }
        f.process_host_s =
            double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        f.peak_kb = ru.ru_maxrss;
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

}  // namespace

BENCHMARK(FullJobBench)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
