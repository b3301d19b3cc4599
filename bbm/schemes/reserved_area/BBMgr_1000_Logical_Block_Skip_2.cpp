#include "bbm/registry.h"
#include "bbm/schemes/reserved_area/BBMgr_1000_Logical_Block_Skip.h"

BBM_REGISTER(54, "1000 Logical Block Skip 2.0", BBMgr_2_1000_LogBlock_Skip)

namespace {
const BBMgr_1000_Logical_Block_Skip::Layout kSecond = {false, false,
                                                      "BBMgr_2_1000_LogBlock_Skip: dtor\n"};
}

BBMgr_2_1000_LogBlock_Skip::BBMgr_2_1000_LogBlock_Skip(
    std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
    std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_sz, FlashProgAPI* api_p,
    std::uint8_t dev_width, std::uint32_t die_avail_start, std::uint32_t die_data_start,
    std::uint32_t die_avail_end, std::uint32_t die_data_end, std::uint32_t dev_avail_size,
    std::uint32_t bbmark_offset)
    : BBMgr_1000_Logical_Block_Skip(kSecond, dev_blocks, img_blocks, pages_per_blk, blk_bad_max,
                                    page_size, spare_sz, api_p, dev_width, die_avail_start,
                                    die_data_start, die_avail_end, die_data_end, dev_avail_size,
                                    bbmark_offset)
{
}
