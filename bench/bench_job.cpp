// The biggest production job: a 128 MiB random image programmed and
// verified on four sockets on the Super-Boost path, as nandjob runs it.
// Counters give the job's host CPU time (the figure that must stay well
// under a minute) and its simulated device time.
#include <benchmark/benchmark.h>

#include "nandjob/runner.h"

namespace {

void FullImageOnFourSockets(benchmark::State& state)
{
    const nandjob::JobSpec job = nandjob::ParseJob(R"(
[controller]
kind = "nand-sb"
[[socket]]
number = 1
bad_blocks = [3, 200]
[[socket]]
number = 3
random_bad_blocks = 10
[image]
pattern = "random"
size = "128MiB"
[settings]
"Bad block handling type" = 1
[run]
operations = ["power-up", "program", "verify", "power-down"]
)",
                                                   "full.toml");
    double cpu_s = 0, device_s = 0;
    for (auto _ : state) {
        const nandjob::JobReport r = nandjob::RunJob(job);
        if (r.ExitCode() != 0) {
            state.SkipWithError("the job failed");
            break;
        }
        cpu_s = r.timing.host_cpu_s;
        device_s = double(r.timing.device_us) / 1e6;
    }
    state.counters["host_cpu_s"] = cpu_s;
    state.counters["device_s"] = device_s;
}
BENCHMARK(FullImageOnFourSockets)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
