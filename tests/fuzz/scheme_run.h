// One fuzz input's run of a bad-block scheme on the scheme bench over a
// fresh simulated host: initialization, power-up, program of the whole image
// and a read back, then the scheme's end.  After it, whatever the input was:
// every host block and every object-buffer block is returned, nothing was
// programmed past the device, and no block a socket has bad was programmed.
// (An error ends its operation where it stands and the host reclaims what
// that operation still held: only those bytes may be left.)  A broken rule
// ends the program (a finding for the fuzzer, a failure for the corpus
// replay).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "host_fixture.h"
#include "scheme_bench.h"
#include "sim/host.h"

namespace fuzz {

[[noreturn]] inline void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

inline void Check(bool ok, const std::string& what)
{
    if (!ok)
        Fail(what);
}

class SchemeRun {
public:
    // A programmer's host has far less memory than a test machine: a scheme
    // that asks for more must get a null answer, not the machine's memory.
    static constexpr std::uint64_t kHostMemory = 64u << 20;

    explicit SchemeRun(const testsupport::SchemeGeometry& g)
    {
        testsupport::ResetProgrammer();
        m_host = std::make_unique<sim::SimHost>();
        m_host->SetMemLimit(kHostMemory);
        LM_Phapi::LMRegisterAPI(m_host.get());
        m_bench = std::make_unique<testsupport::SchemeBench>(*m_host, g);
        m_bench->SetActiveDuts(0xF);
    }
    ~SchemeRun()
    {
        m_bench.reset();
        m_host.reset();
        LM_Phapi::LoadReset();
    }
    SchemeRun(const SchemeRun&) = delete;
    SchemeRun& operator=(const SchemeRun&) = delete;

    sim::SimHost& host() { return *m_host; }
    testsupport::SchemeBench& bench() { return *m_bench; }

    void FactoryBad(int dut, std::initializer_list<std::uint32_t> blocks)
    {
        for (std::uint32_t b : blocks) {
            m_bench->SetFactoryBad(dut, b);
            m_factory_bad[dut].insert(b);
        }
    }
    // A scheme that reads its bad blocks from its own table on the device
    // takes the table's word over the factory marks: then the blocks the
    // power-up listed are the ones that must stay untouched.
    void TrustDeviceTable() { m_trust_table = true; }

    // Runs scheme `id`; `before_power_up` may write the devices (table pages)
    // once the scheme is initialized.
    void Run(std::uint32_t id, const std::function<void()>& before_power_up = {})
    {
        testsupport::SchemeBench& b = *m_bench;
        std::uint64_t reclaimed = 0;  // bytes an operation ended by an error held
        auto ok = [&](const std::function<sim::OpResult()>& op) {
            const std::uint64_t live = m_host->LiveBytes();
            const bool failed = op().failed();
            if (failed && m_host->LiveBytes() > live)
                reclaimed += m_host->LiveBytes() - live;
            return !failed;
        };
        std::vector<testsupport::BenchDevice> before;
        const bool init_ok = ok([&] { return b.Init(id); });
        if (init_ok && before_power_up)
            before_power_up();
        for (int s = 0; s < 4; ++s)
            before.push_back(b.Device(s));
        std::set<std::uint32_t> bad[4];
        if (!m_trust_table)
            for (int s = 0; s < 4; ++s)
                bad[s] = m_factory_bad[s];
        if (init_ok && ok([&] { return b.PowerUp(); })) {
            const auto& listed = b.BadBlockBytes();
            for (std::uint32_t blk = 0; blk < listed.size(); ++blk)
                for (int s = 0; s < 4; ++s)
                    if (listed[blk] & (1u << s))
                        bad[s].insert(blk);
            DropReportedSockets();
            if (ok([&] { return b.Program(b.WholeImage()); })) {
                DropReportedSockets();
                ok([&] { return b.Read(b.WholeImage()); });
            }
        }
        b.Destroy();

        Check(LM_Phapi::ObjectCount() == 0,
              std::to_string(LM_Phapi::ObjectCount()) + " object-buffer blocks not returned");
        Check(m_host->LiveBytes() <= reclaimed, std::to_string(m_host->LiveBytes()) + " host bytes not returned (" +
                                                    std::to_string(reclaimed) + " held by operations an error ended)");
        const sim::AllocReport alloc = m_host->EndJob();
        Check(alloc.double_frees == 0 && alloc.foreign_frees == 0, "a host block freed twice or never given");

        const testsupport::SchemeGeometry& g = b.Geometry();
        for (int s = 0; s < 4; ++s) {
            const testsupport::BenchDevice& dev = b.Device(s);
            const std::string dut = "DUT " + std::to_string(s + 1);
            for (std::uint32_t blk : dev.ProgrammedBlocks())
                Check(blk < g.dev_blocks, dut + ": block " + std::to_string(blk) + " past the device programmed");
            for (std::uint32_t blk : bad[s])
                for (std::uint32_t p = 0; p < g.pages_per_blk; ++p)
                    Check(dev.Programmed(blk, p) == before[s].Programmed(blk, p) &&
                              dev.Page(blk, p) == before[s].Page(blk, p),
                          dut + ": bad block " + std::to_string(blk) + " page " + std::to_string(p) + " programmed");
        }
    }

private:
    // The host goes on without the sockets a failure was reported for, as
    // the programmer does.
    void DropReportedSockets()
    {
        std::uint16_t active = 0xF;
        for (const sim::MisCompareCall& c : m_host->MisCompares())
            active &= std::uint16_t(~c.dut_mask);
        m_bench->SetActiveDuts(active);
    }

    std::unique_ptr<sim::SimHost> m_host;
    std::unique_ptr<testsupport::SchemeBench> m_bench;
    std::set<std::uint32_t> m_factory_bad[4];
    bool m_trust_table = false;
};

}  // namespace fuzz
