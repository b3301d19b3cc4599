// "H4XX UBIFS Style".
#include "bbm/schemes/partition/BBMgr_H4XX_UBIFS.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_SOURCE_FILE(kFile);

namespace {
// The target's image pages: 2,048 main and 64 spare bytes.
constexpr std::uint32_t kTemplateStride = 2112;
}

BBMgr_H4XX_UBIFS::BBMgr_H4XX_UBIFS(std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
        std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_sz,
        FlashProgAPI* api_p, std::uint8_t dev_width, std::uint32_t die_avail_start,
        std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
        std::uint32_t dev_avail_size, std::uint32_t bbmark_offset)
    : UbiBlankScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api_p,
          dev_width, die_avail_start, die_data_start, die_avail_end, die_data_end,
          dev_avail_size, bbmark_offset, kFile.text)
{
}

BBMgr_H4XX_UBIFS::~BBMgr_H4XX_UBIFS()
{
    dbgprintf("BBMgr_H4XX_UBIFS: dtor\n");
}

void BBMgr_H4XX_UBIFS::LoadTemplates()
{
    ReadTemplates(kTemplateStride);
}

BBM_REGISTER(260, "H4XX UBIFS Style", BBMgr_H4XX_UBIFS)
