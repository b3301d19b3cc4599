// The FPGA state machine on the simulated programmer: a block of 64 pages
// programmed and compared on four DUTs with double-buffered page loads, and
// the same block with each page loaded only after the previous run ended.
// Counters give the simulated time per page and the bus cycles per page.
#include <benchmark/benchmark.h>

#include <new>
#include <vector>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "sim/clock.h"
#include "sim/programmer.h"

namespace {

// The driver with its set-up pieces and the state machine's own steps in
// reach, so that the benchmark can run them in either order.
struct StateMachineDriver : NANDHardwareAPI {
    static StateMachineDriver* CreateObj()
    {
        return new (LM_Phapi::AlignedBufGet(sizeof(StateMachineDriver))) StateMachineDriver();
    }
    using NANDHardwareAPI::CopyData2BRAM;
    using NANDHardwareAPI::InitPins;
    using NANDHardwareAPI::PinSet;
    using NANDHardwareAPI::SetFPGADefaults;
    using NANDHardwareAPI::SM_Clear;
    using NANDHardwareAPI::SM_DataCompareBuff8;
    using NANDHardwareAPI::SM_DataWriteBuff8;
    using NANDHardwareAPI::SM_InitNandParameters;
    using NANDHardwareAPI::SM_ProgData_GetResult;
    using NANDHardwareAPI::SM_SetNandAddr;
    using NANDHardwareAPI::SM_SetSwitchMask;
    using NANDHardwareAPI::SM_VerData_GetResult;
};

struct Rig {
    sim::Programmer prog{sim::ProgrammerConfig::Accelerated(0xF116, 5)};
    StateMachineDriver* api = nullptr;
    std::vector<std::uint8_t> page = std::vector<std::uint8_t>(2176);

    Rig()
    {
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<std::uint8_t>(i * 37 + 11);
        prog.Run([&] {
            api = StateMachineDriver::CreateObj();
            api->Initialize(&prog.host(), true);
            NAND_API_PARMS p{};
            p.PageSize = 2176;
            p.NumAddrBytes = 4;
            p.DataWidth = 8;
            p.TwoByteReadCmd = 1;
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&p);
            api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4);
            api->PinSet(PIN_CE, PIN_LOW);
            api->SM_Clear();
            api->SM_SetSwitchMask(2, 1);
            // The good program status every run's status check compares with.
            platform::Reg16(sim::board_map::kCmpData).write(0xC0);
            platform::Reg16(sim::board_map::kCmpMask).write(static_cast<std::uint16_t>(~0xC1));
            return 0;
        });
    }
    ~Rig()
    {
        prog.Run([&] {
            api->DeleteObj();
            return 0;
        });
    }
    static void Words(std::uint32_t row, std::uint32_t (&w)[5])
    {
        for (auto& x : w)
            x = 0;
        w[2] = (row & 0xFF) * 0x01010101u;
        w[3] = ((row >> 8) & 0xFF) * 0x01010101u;
    }
    // One block; double buffered when overlap, else load after each result.
    std::uint32_t Block(std::uint32_t block, bool compare, bool overlap)
    {
        std::uint32_t fails = 0;
        bool set = false, pending = false;
        for (std::uint32_t p = 0; p < 64; ++p) {
            std::uint32_t w[5];
            Words(block * 64 + p, w);
            if (!overlap && pending) {
                fails |= compare ? api->SM_VerData_GetResult() : api->SM_ProgData_GetResult();
                pending = false;
            }
            api->SM_SetNandAddr(w, set);
            api->CopyData2BRAM(page.data(), set, 2176);
            if (pending)
                fails |= compare ? api->SM_VerData_GetResult() : api->SM_ProgData_GetResult();
            if (compare)
                api->SM_DataCompareBuff8(2176, set, true);
            else
                api->SM_DataWriteBuff8(2176, set);
            pending = true;
            set = !set;
        }
        fails |= compare ? api->SM_VerData_GetResult() : api->SM_ProgData_GetResult();
        return fails;
    }
};

void BM_SmProgramCompareBlock(benchmark::State& state, bool overlap)
{
    Rig rig;
    std::uint32_t block = 0;
    std::uint64_t sim_ns = 0, cycles = 0, pages = 0;
    for (auto _ : state) {
        const std::uint64_t t0 = sim::Clock().now_ns();
        const std::uint64_t c0 = rig.prog.sm_cycles().total() + rig.prog.cpu_cycles().total();
        rig.prog.Run([&] {
            std::uint32_t f = rig.Block(block, false, overlap);
            f |= rig.Block(block, true, overlap);
            if (f)
                state.SkipWithError("a run failed");
            benchmark::DoNotOptimize(f);
            return 0;
        });
        sim_ns += sim::Clock().now_ns() - t0;
        cycles += rig.prog.sm_cycles().total() + rig.prog.cpu_cycles().total() - c0;
        pages += 64;
        block = (block + 1) % 1024;
    }
    state.counters["sim_us_per_page"] = double(sim_ns) / 1000.0 / double(pages);
    state.counters["bus_cycles_per_page"] = double(cycles) / double(pages);
    state.counters["cpu_accesses"] = double(rig.prog.board().counters().cpu_accesses);
}
BENCHMARK_CAPTURE(BM_SmProgramCompareBlock, double_buffered, true);
BENCHMARK_CAPTURE(BM_SmProgramCompareBlock, serial, false);

}  // namespace
