// A window of image blocks that lie past the host's image (table and
// special blocks at the device end): the blocks from `first` on, held in a
// buffer of the test's own, as the host would hand them over.
#pragma once

#include <cstdint>
#include <vector>

#include "FlashProgAPI.h"

namespace testsupport {

inline ImagePageInfo BufferWindow(std::vector<std::uint8_t>& blocks, std::uint32_t first, std::uint32_t block_bytes)
{
    ImagePageInfo w{};
    w.beg_data_p = blocks.data();
    w.end_data_p = blocks.data() + blocks.size() - 1;
    w.beg_offset_lo = first * block_bytes;
    w.beg_sector = first;
    w.num_sectors = static_cast<std::uint32_t>(blocks.size() / block_bytes);
    w.sb_offset = SB_OFFSET_FROM_WINDOW;
    return w;
}

}  // namespace testsupport
