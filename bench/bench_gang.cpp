// Host CPU cost of the CPU-driven page path on the simulated programmer:
// one full 2,176-byte page written through the gang port to four DUTs, and
// compared back with the plain and the counting compare.
#include <benchmark/benchmark.h>

#include <new>
#include <vector>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "sim/clock.h"
#include "sim/programmer.h"

namespace {

// The driver with its CPU bus cycles in reach: the benchmark times them on
// their own.
struct GangDriver : NANDHardwareAPI {
    static GangDriver* CreateObj() { return new (LM_Phapi::AlignedBufGet(sizeof(GangDriver))) GangDriver(); }
    using NANDHardwareAPI::AddrCycle;
    using NANDHardwareAPI::CmdCycle;
    using NANDHardwareAPI::DataCompareBuff8;
    using NANDHardwareAPI::DataWriteBuff8;
    using NANDHardwareAPI::InitPins;
    using NANDHardwareAPI::PinSet;
};

struct Rig {
    sim::Programmer prog{sim::ProgrammerConfig::Standard()};
    GangDriver* api = nullptr;
    std::vector<std::uint8_t> page = std::vector<std::uint8_t>(2176);

    Rig()
    {
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<std::uint8_t>(i * 37 + 11);
        prog.Run([&] {
            api = GangDriver::CreateObj();
            api->Initialize(&prog.host(), true);
            api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4);
            api->PinSet(PIN_CE, PIN_LOW);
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
    void Cmd(std::uint8_t c) { api->CmdCycle(c); }
    void Addr(std::uint8_t a) { api->AddrCycle(a); }
    void Address(std::uint32_t row)
    {
        Addr(0);
        Addr(0);
        Addr(static_cast<std::uint8_t>(row));
        Addr(static_cast<std::uint8_t>(row >> 8));
    }
};

void BM_GangWritePage(benchmark::State& state)
{
    Rig rig;
    std::uint32_t row = 0;
    for (auto _ : state) {
        rig.Cmd(0x80);
        rig.Address(row++ & 0xFFFF);
        rig.api->DataWriteBuff8(rig.page.data(), 2176);
        // The page is not confirmed: the data cycles alone are measured.
        rig.Cmd(0xFF);
        sim::Clock().advance(10000);
    }
    state.SetBytesProcessed(state.iterations() * 2176 * 4);
}
BENCHMARK(BM_GangWritePage);

void BM_GangCompare(benchmark::State& state, bool counting)
{
    Rig rig;
    rig.Cmd(0x80);
    rig.Address(64);
    rig.api->DataWriteBuff8(rig.page.data(), 2176);
    rig.Cmd(0x10);
    std::uint32_t out[4];
    for (auto _ : state) {
        // Read the page register again from column 0: a real device's READ
        // of the programmed page.
        rig.Cmd(0x00);
        rig.Address(64);
        rig.Cmd(0x30);
        sim::Clock().advance(30000);
        std::uint16_t r = counting ? rig.api->DataCompareBuff8(rig.page.data(), 2176, 4, out)
                                   : rig.api->DataCompareBuff8(rig.page.data(), 2176);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * 2176 * 4);
}
BENCHMARK_CAPTURE(BM_GangCompare, plain, false);
BENCHMARK_CAPTURE(BM_GangCompare, counting, true);

}  // namespace
