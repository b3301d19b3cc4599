// "UBIFS Multiple Partition Style": the image carries its partition header;
// the free blocks of UBI partitions get the template pages of image block 0.
#pragma once

#include "bbm/schemes/partition/ubi_kit.h"

class BBMgr_UBIFSMPF : public UbiPartitionScheme {
public:
    BBMgr_UBIFSMPF(std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
        std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_sz,
        FlashProgAPI* api_p, std::uint8_t dev_width, std::uint32_t die_avail_start,
        std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
        std::uint32_t dev_avail_size, std::uint32_t bbmark_offset);
    ~BBMgr_UBIFSMPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_UBIFSMPF>(p); }
};
