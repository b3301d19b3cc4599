#include "bbm/schemes/direct/BBMgr_Skip_MLC3.h"

#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_SOURCE_FILE(kSourceFile);

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                 u32 page_size, u32 spare_sz, FlashProgAPI* api_p, u8 dev_width,
                                 u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                                 u32 die_data_end, u32 dev_avail_size, u32 bbmark_offset)
    : DirectSkip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api_p,
                 dev_width, die_avail_start, die_data_start, die_avail_end, die_data_end,
                 dev_avail_size, bbmark_offset),
      m_pBlankPage(new (std::nothrow) u8[m_page_sz_bytes])
{
    if (m_pBlankPage)
        std::memset(m_pBlankPage, 0xFF, m_page_sz_bytes);
}

const char* BBMgr_Skip_MLC3::SrcFile() const
{
    return kSourceFile.text;
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3()
{
    dbgprintf("BBMgr_Skip_MLC3: dtor\n");
    delete[] m_pBlankPage;
}

void BBMgr_Skip_MLC3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                  ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (m_api_p->OpInfoGet()->op != AlgorithmTypes::PROGRAM)
        return;
    // The whole page in bytes, main and spare area, on either bus width.
    if (m_pBlankPage && std::memcmp(data[0], m_pBlankPage, m_page_sz_bytes) == 0) {
        data[0] = data[1] = data[2] = data[3] = nullptr;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    }
}

BBM_REGISTER(139, "Skip bad blocks MLC3", BBMgr_Skip_MLC3)
