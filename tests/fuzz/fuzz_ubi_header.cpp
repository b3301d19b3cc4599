// Fuzz target: the UBI partition header and template pages of a "HUMAX UBI
// Style" image.  The input is block 0 of the image (header in page 0,
// template pages after it); the rest of the image is a fixed pattern and
// three sockets have factory bad blocks inside and between the partitions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scheme_run.h"

namespace {
constexpr std::uint32_t kScheme = 250;
constexpr std::uint32_t kImageBlocks = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    testsupport::SchemeGeometry g;
    g.pages_per_blk = 8;  // keeps a whole-image program quick
    fuzz::SchemeRun run(g);
    static std::vector<std::uint8_t> pattern;
    if (pattern.empty()) {
        run.bench().SetPatternImage(kImageBlocks);
        pattern = run.host().Image();
    }
    std::vector<std::uint8_t> image = pattern;
    const std::size_t block = run.bench().BlockBytes();
    std::fill_n(image.begin(), block, std::uint8_t(0xFF));
    std::copy_n(data, std::min(size, block), image.begin());
    run.host().SetImage(std::move(image));
    run.FactoryBad(1, {5});
    run.FactoryBad(2, {20, 21});
    run.FactoryBad(3, {1, 40});
    run.Run(kScheme);
    return 0;
}
