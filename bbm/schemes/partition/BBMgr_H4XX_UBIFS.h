// "H4XX UBIFS Style": the UBI partition layout with blank-block detection;
// the template pages lie in image block 0 at a stride of 2,112 bytes.
#pragma once

#include "bbm/schemes/partition/ubi_kit.h"

class BBMgr_H4XX_UBIFS : public UbiBlankScheme {
public:
    BBMgr_H4XX_UBIFS(std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
        std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_sz,
        FlashProgAPI* api_p, std::uint8_t dev_width, std::uint32_t die_avail_start,
        std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
        std::uint32_t dev_avail_size, std::uint32_t bbmark_offset);
    ~BBMgr_H4XX_UBIFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_H4XX_UBIFS>(p); }

protected:
    void LoadTemplates() override;
};
