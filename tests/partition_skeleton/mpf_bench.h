// A small bench for the partition schemes over the simulated host: builds a
// scheme through the registry, runs the power-up notifications the device
// algorithm sends with given bad blocks per DUT, and reads the maps back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "host_fixture.h"

namespace mpfbench {

using u32 = std::uint32_t;

struct Part {
    u32 start, end, length;
};

struct Geometry {
    u32 dev_blocks = 1024;
    u32 pages_per_blk = 64;
    u32 blk_bad_max = 20;
    u32 page_words = 2048;
    u32 spare_words = 128;
    std::uint8_t width = 8;
};

using BadLists = std::array<std::vector<u32>, 4>;  // per DUT index, ascending

class MpfBench : public testsupport::HostFixture {
protected:
    void TearDown() override
    {
        if (scheme)
            host->RunOperation([&] {
                scheme->DeleteObj();
                return 0;
            });
        scheme = nullptr;
        testsupport::HostFixture::TearDown();
    }

    // Defines `count` partitions under the given name formats (start, end,
    // length; "%u" = number from 1): `parts` first, the rest unused.
    void SetParts(const std::vector<Part>& parts, unsigned count = 16, const char* prefix = "QMP")
    {
        for (unsigned n = 1; n <= count; ++n) {
            const Part p = n <= parts.size() ? parts[n - 1] : Part{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
            const std::string base = std::string(prefix) + " Partition " + std::to_string(n);
            host->SetValue(base + " Start", p.start);
            host->SetValue(base + " End", p.end);
            host->SetValue(base + " Length", p.length);
        }
    }

    // Construct, Initialize and NewImageDataNotify, as job initialization.
    sim::OpResult Build(u32 id, Geometry g = {})
    {
        host->SetValue("Bad block handling type", id);
        BadBlockMgr::BB_SCHEME_PARAMS p{g.dev_blocks,
                                        g.dev_blocks,
                                        g.pages_per_blk,
                                        g.blk_bad_max,
                                        g.page_words,
                                        g.spare_words,
                                        host.get(),
                                        g.width,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0};
        return host->RunOperation([&] {
            scheme = BadBlockMgr::Construct(&p, nullptr);
            scheme->Initialize();
            scheme->NewImageDataNotify();
            return 0;
        });
    }

    // The notifications after a power-up scan that found `bad`.
    sim::OpResult PowerUp(const BadLists& bad)
    {
        std::vector<std::uint8_t> bytes(scheme->m_dev_blocks, 0);
        for (u32 s = 0; s < 4; ++s)
            for (u32 b : bad[s])
                bytes[b] |= static_cast<std::uint8_t>(1u << s);
        return host->RunOperation([&] {
            scheme->NewDevicesNotify();
            for (u32 b = 0; b < bytes.size(); ++b)
                if (bytes[b])
                    scheme->ReportBadBlock(bytes[b], b);
            scheme->ReportBackBadBlock(bytes.data());
            scheme->PostBadBlockInfo();
            return scheme->BadBlocksReadNotify();
        });
    }

    // A window over `blocks` image blocks from `first`, on a buffer of its
    // own filled with `fill` (the page stride is the scheme's).
    ImagePageInfo OwnWindow(u32 first, u32 blocks, std::uint8_t fill)
    {
        const u32 block_bytes = scheme->m_pages_per_blk * scheme->m_page_sz_bytes;
        window_buf.assign(static_cast<std::size_t>(blocks) * block_bytes, fill);
        ImagePageInfo w{};
        w.beg_data_p = window_buf.data();
        w.end_data_p = window_buf.data() + window_buf.size() - 1;
        w.beg_offset_lo = first * block_bytes;
        w.beg_sector = first;
        w.num_sectors = blocks;
        return w;
    }

    std::array<u32, 4> Translate(u32 logical)
    {
        std::array<u32, 4> phys{};
        scheme->BlockNumTranslate(logical, phys.data());
        return phys;
    }

    // Blocks whose program enable the scheme switched off, in call order.
    std::vector<u32> Disabled() const
    {
        std::vector<u32> out;
        for (const auto& c : host->BlockEnableCalls())
            if (c.kind == 1 && c.enable == 0)
                out.push_back(c.block);
        return out;
    }

    static std::vector<u32> Range(u32 from, u32 to)  // inclusive, either direction
    {
        std::vector<u32> out;
        if (from <= to)
            for (u32 b = from; b <= to; ++b)
                out.push_back(b);
        else
            for (u32 b = from + 1; b-- > to;)
                out.push_back(b);
        return out;
    }

    static std::vector<u32> Cat(std::vector<u32> a, const std::vector<u32>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    BadBlockMgr* scheme = nullptr;
    std::vector<std::uint8_t> window_buf;
};

}  // namespace mpfbench
