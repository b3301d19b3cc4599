// Shared helpers of the partition scheme tests: a host with all four DUTs
// active and a scheme bench over it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "platform/dbgcon.h"
#include "scheme_bench.h"

namespace partition_tests {

using Map = std::array<std::uint32_t, 4>;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kBlockWords = (2048 + 128) * 64;  // one image block with its spare areas

class SchemeTest : public testsupport::HostFixture {
protected:
    void SetUp() override
    {
        testsupport::HostFixture::SetUp();
        bench = std::make_unique<testsupport::SchemeBench>(*host, Geometry());
        bench->SetActiveDuts(0xF);
    }
    void TearDown() override
    {
        bench.reset();
        testsupport::HostFixture::TearDown();
    }
    virtual testsupport::SchemeGeometry Geometry() const { return {}; }

    void Set(const std::string& name, std::uint32_t value) { host->SetValue(name, value); }

    // Initializes scheme `id`; answers the error text ("" when none).
    std::string Init(std::uint32_t id)
    {
        auto r = bench->Init(id);
        return r.failed() ? r.error->text : std::string();
    }
    std::string PowerUp()
    {
        auto r = bench->PowerUp();
        return r.failed() ? r.error->text : std::string();
    }

    // DUT masks of the MisCompare reports with the given data word.
    std::vector<int> Reports(std::uint16_t data = 1) const
    {
        std::vector<int> masks;
        for (const auto& c : host->MisCompares())
            if (c.data == data && c.op == AlgorithmTypes::READ)
                masks.push_back(c.dut_mask);
        return masks;
    }
    // Blocks whose programming the scheme switched off.
    std::vector<std::uint32_t> ProgramDisabled() const
    {
        std::vector<std::uint32_t> blocks;
        for (const auto& c : host->BlockEnableCalls())
            if (c.kind == 1 && c.enable == 0)
                blocks.push_back(c.block);
        return blocks;
    }
    Map T(std::uint32_t logical) { return bench->Translate(logical); }
    // Factory-marks the blocks bad on DUT index s.
    void Bad(int s, std::initializer_list<std::uint32_t> blocks)
    {
        for (auto b : blocks)
            bench->SetFactoryBad(s, b);
    }

    std::unique_ptr<testsupport::SchemeBench> bench;
};

// Blocks lo..hi, ascending.
inline std::vector<std::uint32_t> Range(std::uint32_t lo, std::uint32_t hi)
{
    std::vector<std::uint32_t> v;
    for (std::uint32_t b = lo; b <= hi; ++b)
        v.push_back(b);
    return v;
}

inline std::vector<std::uint32_t> Cat(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace partition_tests
