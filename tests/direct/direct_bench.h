// Shared helpers of the direct scheme tests: a host fixture with the scheme
// bench, and geometries of the devices the schemes were made for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "scheme_bench.h"

namespace directtest {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Phys = std::array<u32, 4>;

// 2048 + 64-byte pages, 64 pages per block.
inline testsupport::SchemeGeometry LargePage64(u32 blocks = 1024)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = blocks;
    g.spare_sz = 64;
    return g;
}

// A 16-bit device: 1024 + 32-word pages.
inline testsupport::SchemeGeometry Wide16()
{
    testsupport::SchemeGeometry g;
    g.dev_width = 16;
    g.page_size = 1024;
    g.spare_sz = 32;
    return g;
}

class DirectFixture : public testsupport::HostFixture {
protected:
    // The scheme lives in the board services' object buffer: it goes first.
    void TearDown() override
    {
        bench.reset();
        testsupport::HostFixture::TearDown();
    }
    testsupport::SchemeBench& Bench(testsupport::SchemeGeometry g = {})
    {
        bench = std::make_unique<testsupport::SchemeBench>(*host, g);
        bench->SetActiveDuts(0xF);
        return *bench;
    }
    // Init of the scheme; the error text, or "" when it passed.
    std::string InitError(u32 id)
    {
        auto r = bench->Init(id);
        return r.failed() ? r.error->text : std::string();
    }
    bool LogHas(const std::string& text) const
    {
        const auto& log = host->EventLog();
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    int LogCount(const std::string& text) const
    {
        const auto& log = host->EventLog();
        return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l == text; }));
    }
    // The scheme's page answer inside a host operation.
    std::vector<u8*> Pages(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode)
    {
        std::vector<u8*> out(4, nullptr);
        window = bench->WholeImage();
        auto r = host->RunOperation([&] {
            u8* d[4] = {};
            bench->Scheme()->PageDataGet(block, page, mode, d, window);
            std::copy(d, d + 4, out.begin());
            return 0;
        });
        EXPECT_FALSE(r.failed()) << r.error->text;
        return out;
    }

    std::unique_ptr<testsupport::SchemeBench> bench;
    ImagePageInfo window{};
};

}  // namespace directtest
