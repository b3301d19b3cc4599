// The constructor parameters every scheme takes (the thirteen fields of
// BB_SCHEME_PARAMS and the mark offset), for schemes whose constructor does
// more than the base's.
#pragma once

#define SKIP_SCHEME_CTOR_PARAMS                                                                  \
    std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,            \
        std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_sz,             \
        FlashProgAPI *api_p, std::uint8_t dev_width, std::uint32_t die_avail_start,             \
        std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,  \
        std::uint32_t dev_avail_size, std::uint32_t bbmark_offset

#define SKIP_SCHEME_CTOR_ARGS                                                                     \
    dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api_p, dev_width, \
        die_avail_start, die_data_start, die_avail_end, die_data_end, dev_avail_size,          \
        bbmark_offset
