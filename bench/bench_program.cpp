// One program-and-verify job of the NAND algorithm ("Skip Bad Blocks", four
// sockets with different bad blocks, 8 blocks of distinct page data) on the
// three paths: CPU-driven, FPGA state machine, Super-Boost streaming.
// Counters give the simulated device time of the job and the bus cycles by
// kind, as the CPU and the state machine drove them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "CXAlgorithm.h"
#include "nand/StdNand.h"
#include "sim/programmer.h"

namespace {

// The image covers 8 blocks of 139,264 bytes each (64 pages of 2,176), 1,114,112 bytes in all.
// Image() and the windows in Job() must agree on both figures.
constexpr std::uint32_t kBlocks = 8;
constexpr std::uint32_t kBlockBytes = 2176 * 64;

// Any path other than 0 or 1 gets the Super-Boost board, so the caller keeps path within 0 to 2.
sim::ProgrammerConfig Board(int path)
{
    sim::ProgrammerConfig cfg = path == 0   ? sim::ProgrammerConfig::Standard()
                                : path == 1 ? sim::ProgrammerConfig::Accelerated()
                                            : sim::ProgrammerConfig::NandSB();
    // The lists differ so that the sockets fall out of step: when bad blocks are skipped, eight
    // good blocks counted from block 0 end at block 7 on the third socket but at block 9 on the
    // fourth.
    const std::vector<std::uint32_t> bad[4] = {{1}, {3}, {}, {2, 5}};
    for (int i = 0; i < 4; ++i)
        cfg.sockets[i].bad_blocks = bad[i];
    return cfg;
}

std::vector<std::uint8_t> Image()
{
    std::vector<std::uint8_t> img(kBlocks * kBlockBytes);
    // i * 7 alone repeats every 256 bytes, and a page is 8.5 such periods, so the pages would
    // alternate between just two contents. The second term shifts the pattern by 13 every 2,048
    // bytes: byte 0 is 0 and byte 2048 is 13.
    for (std::size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11) * 13);
    // Replaces the pattern at offset 2048 of each page, 4224 for page 1. By the usual NAND
    // convention a value other than 0xFF there can mark a good block as bad.
    for (std::size_t p = 0; p < img.size() / 2176; ++p)
        img[p * 2176 + 2048] = 0xFF;  // mark byte
    return img;
}

void Job(benchmark::State& state)
{
    // Also indexes kNames, so a new path needs a name there as well as a case in Board().
    const int path = static_cast<int>(state.range(0));
    static const char* const kNames[3] = {"CPU", "state machine", "Super-Boost"};
    const std::vector<std::uint8_t> image = Image();
    double deviceNs = 0;
    sim::BusCycleCounts cpu{}, sm{};
    for (auto _ : state) {
        // A new programmer for each iteration, so no flash contents or cycle counts carry over.
        sim::Programmer prog(Board(path));
        StdNandLoadReset();
        CXAlgorithm* alg = AlgoCreate();
        StdNand* nand = static_cast<StdNand*>(alg);
        alg->ProgApiPtrSet(&prog.host());
        prog.host().SetValue("Bad block handling type", 1);
        prog.host().SetImage(image);
        prog.Run([&] { return static_cast<int>(nand->Initialize()); });
        prog.Run([&] { return static_cast<int>(nand->PowerUp()); });
        // Time and cycles are taken from here, which leaves Initialize and PowerUp out of the
        // figures.
        const std::uint64_t t0 = prog.now_ns();
        // Copies, because the counters keep running; the job's share is the later reading less
        // these.
        const sim::BusCycleCounts cpu0 = prog.cpu_cycles(), sm0 = prog.sm_cycles();
        ImagePageInfo w = prog.host().Window(0, kBlocks, kBlockBytes, path == 2);
        const auto p = prog.Run([&] { return static_cast<int>(nand->Program(w)); });
        w = prog.host().Window(0, kBlocks, kBlockBytes, path == 2);
        const auto v = prog.Run([&] { return static_cast<int>(nand->Verify(w)); });
        // SkipWithError does not leave the loop body, so the figures are still taken and the
        // algorithm is still destroyed.
        if (p.failed() || v.failed() || p.result || v.result)
            state.SkipWithError("job failed");
        // Assigned, not summed: the figures are those of the last iteration.
        deviceNs = static_cast<double>(prog.now_ns() - t0);
        const auto& c = prog.cpu_cycles();
        const auto& s = prog.sm_cycles();
        cpu = {c.command - cpu0.command, c.address - cpu0.address, c.data_write - cpu0.data_write,
               c.data_read - cpu0.data_read, c.status_poll - cpu0.status_poll};
        sm = {s.command - sm0.command, s.address - sm0.address, s.data_write - sm0.data_write,
              s.data_read - sm0.data_read, s.status_poll - sm0.status_poll};
        // The algorithm was given a pointer to prog's host, so it goes before prog leaves scope.
        CXAlgorithm::AlgorithmDestruct(alg);
    }
    state.SetLabel(kNames[path]);
    state.counters["device_ms"] = deviceNs / 1e6;
    state.counters["cpu_cmd"] = static_cast<double>(cpu.command);
    state.counters["cpu_addr"] = static_cast<double>(cpu.address);
    state.counters["cpu_wr"] = static_cast<double>(cpu.data_write);
    state.counters["cpu_rd"] = static_cast<double>(cpu.data_read);
    state.counters["cpu_poll"] = static_cast<double>(cpu.status_poll);
    state.counters["sm_cmd"] = static_cast<double>(sm.command);
    state.counters["sm_addr"] = static_cast<double>(sm.address);
    state.counters["sm_wr"] = static_cast<double>(sm.data_write);
    state.counters["sm_rd"] = static_cast<double>(sm.data_read);
    state.counters["sm_poll"] = static_cast<double>(sm.status_poll);
    std::printf("%-13s device time %8.3f ms; CPU cycles: %llu command, %llu address, %llu data write, %llu data "
                "read, %llu status poll; state-machine cycles: %llu command, %llu address, %llu data write, %llu "
                "data read, %llu status poll\n",
                kNames[path], deviceNs / 1e6, static_cast<unsigned long long>(cpu.command),
                static_cast<unsigned long long>(cpu.address), static_cast<unsigned long long>(cpu.data_write),
                static_cast<unsigned long long>(cpu.data_read), static_cast<unsigned long long>(cpu.status_poll),
                static_cast<unsigned long long>(sm.command), static_cast<unsigned long long>(sm.address),
                static_cast<unsigned long long>(sm.data_write), static_cast<unsigned long long>(sm.data_read),
                static_cast<unsigned long long>(sm.status_poll));
}

}  // namespace

// The argument is the path. The reported time is the host's; the simulated time appears only as
// device_ms and in the printed line.
BENCHMARK(Job)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
