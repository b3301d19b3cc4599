#include "bbm/registry.h"
#include "bbm/schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"

BBM_REGISTER(112, "AMAX GBBM v2.2", BBMgr_GBBM22_AMAX)

namespace {
BBM_SOURCE_FILE(kFile);
}

// The same arrangement; every request for the first page of logical block 0
// rebuilds the page images.
BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
                                     std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_sz,
                                     FlashProgAPI* api_p, std::uint8_t dev_width, std::uint32_t die_avail_start,
                                     std::uint32_t die_data_start, std::uint32_t die_avail_end,
                                     std::uint32_t die_data_end, std::uint32_t dev_avail_size,
                                     std::uint32_t bbmark_offset)
    : BBMgr_GBBM22_SMDImageFormat(Variant{"BBMgr_GBBM22_AMAX", kFile.text, true}, dev_blocks, img_blocks,
                                  pages_per_blk, blk_bad_max, page_size, spare_sz, api_p, dev_width,
                                  die_avail_start, die_data_start, die_avail_end, die_data_end, dev_avail_size,
                                  bbmark_offset)
{
}
