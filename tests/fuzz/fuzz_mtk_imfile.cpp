// Fuzz target: the IM file of "MTK WCT/SE2/CS5 Style V310".  The input
// replaces the start of a valid IM file (header in page 0, the boot and
// image tables in page 1, the control list in page 2); the rest of the file
// stays valid.  Sockets have factory bad blocks in the boot, code and
// file-system areas and at the top of the device.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "mtkimages/mtk_images.h"
#include "scheme_run.h"

namespace {
constexpr std::uint32_t kScheme = 232;
constexpr std::size_t kHeaderPages = 3;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const mtkimages::Bytes kFile = mtkimages::ImFile().Build();
    fuzz::SchemeRun run(testsupport::SchemeGeometry{});
    mtkimages::Bytes image = kFile;
    std::copy_n(data, std::min(size, kHeaderPages * mtkimages::kPageBytes), image.begin());
    run.host().SetImage(std::move(image));
    run.FactoryBad(0, {2, 1023});
    run.FactoryBad(1, {5, 13});
    run.FactoryBad(2, {9, 15, 601});
    run.Run(kScheme);
    return 0;
}
