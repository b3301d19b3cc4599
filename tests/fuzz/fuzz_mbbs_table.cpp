// Fuzz target: the on-device bad-block table pages of the "Multi bad block
// scheme multi partition style" with its BCH-coded table (the table the
// power-up reads back from the top blocks).  The input is page 0 of the
// table block as the devices hold it: DUT n takes the input's nth page
// (pages of main and spare bytes), or its first where the input is shorter;
// the mirror block holds the same.  Two partitions at the start of the
// device; the image reaches the table blocks at its top.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scheme_run.h"

namespace {
constexpr std::uint32_t kScheme = 249;

void Partition(sim::SimHost& host, int n, std::uint32_t start, std::uint32_t length, std::uint32_t size)
{
    const std::string p = "ALG_MBBS: Partition " + std::to_string(n);
    host.SetValue(p + " Start", start);
    host.SetValue(p + " Length", length);
    host.SetValue(p + " Size", size);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    testsupport::SchemeGeometry g;
    g.pages_per_blk = 2;  // keeps the whole-device image small
    fuzz::SchemeRun run(g);
    sim::SimHost& host = run.host();
    testsupport::SchemeBench& bench = run.bench();
    host.SetValue("bad block detection", 2);
    host.SetValue("MBBS BCH4: Blocks Group for U-Boot", 1);
    Partition(host, 0, 0, 4, 4);
    Partition(host, 1, 4, 10, 16);
    static std::vector<std::uint8_t> image;
    if (image.empty()) {
        bench.SetPatternImage(g.dev_blocks);
        image = host.Image();
    }
    host.SetImage(image);
    run.FactoryBad(0, {2});
    run.FactoryBad(1, {6, 1022});
    run.FactoryBad(3, {1023});
    run.TrustDeviceTable();
    run.Run(kScheme, [&] {
        const std::size_t page = bench.PageBytes();
        for (int s = 0; s < 4; ++s) {
            std::size_t at = std::size_t(s) * page;
            if (at >= size)
                at = 0;
            std::vector<std::uint8_t> bytes(page, 0xFF);
            std::copy_n(data + at, std::min(page, size - at), bytes.begin());
            for (int i = 0; i < 2; ++i) {
                int block = 0, pg = 0;
                bench.Scheme()->BB_TableQueryPage(i, block, pg);
                if (block >= 0 && std::uint32_t(block) < bench.Geometry().dev_blocks)
                    bench.Device(s).Program(std::uint32_t(block), std::uint32_t(pg), bytes.data(), std::uint32_t(page));
            }
        }
    });
    return 0;
}
