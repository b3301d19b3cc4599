// "UBIFS Multiple Partition Style".
#include "bbm/schemes/partition/BBMgr_UBIFS.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_SOURCE_FILE(kFile);

BBMgr_UBIFSMPF::BBMgr_UBIFSMPF(std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
        std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_sz,
        FlashProgAPI* api_p, std::uint8_t dev_width, std::uint32_t die_avail_start,
        std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
        std::uint32_t dev_avail_size, std::uint32_t bbmark_offset)
    : UbiPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api_p,
          dev_width, die_avail_start, die_data_start, die_avail_end, die_data_end,
          dev_avail_size, bbmark_offset, kFile.text)
{
}

BBMgr_UBIFSMPF::~BBMgr_UBIFSMPF()
{
    dbgprintf("BBMgr_UBIFSMPF: dtor\n");
}

BBM_REGISTER(282, "UBIFS Multiple Partition Style", BBMgr_UBIFSMPF)
