// "None": every logical block is its own physical block in every socket;
// bad blocks are listed and reported but never fail a socket.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
               std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_sz,
               FlashProgAPI* api_p, std::uint8_t dev_width, std::uint32_t die_avail_start,
               std::uint32_t die_data_start, std::uint32_t die_avail_end,
               std::uint32_t die_data_end, std::uint32_t dev_avail_size,
               std::uint32_t bbmark_offset);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_None>(p); }

    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    int BadBlocksReadNotify() override;
    ~BBMgr_None() override;
};
