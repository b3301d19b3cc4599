#include "bbm/schemes/direct/BBMgr_Skip_MLC3.h"

#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_SOURCE_FILE(kSourceFile);

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(const SchemeArgs& args)
    : DirectSkip(args),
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
