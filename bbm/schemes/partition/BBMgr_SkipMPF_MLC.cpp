#include "bbm/schemes/partition/BBMgr_SkipMPF_MLC.h"

#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_SOURCE_FILE(kSourceFile);

const char* BBMgr_SkipMPF_MLC::SrcFile() const
{
    return kSourceFile.text;
}

BBMgr_SkipMPF_MLC::BBMgr_SkipMPF_MLC(const SchemeArgs& args)
    : MpfSkeleton16(args), m_pBlankPage(new (std::nothrow) u8[m_page_sz_bytes])
{
    if (m_pBlankPage)
        std::memset(m_pBlankPage, 0xFF, m_page_sz_bytes);
}

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC()
{
    dbgprintf("BBMgr_SkipMPF_MLC: dtor\n");
    delete[] m_pBlankPage;
}

void BBMgr_SkipMPF_MLC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                    ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (m_api_p->OpInfoGet()->op != AlgorithmTypes::PROGRAM)
        return;
    // The whole page in bytes, main and spare area, on either bus width;
    // without the reference page every page is programmed.
    if (m_pBlankPage && std::memcmp(data[0], m_pBlankPage, m_page_sz_bytes) == 0) {
        data[0] = data[1] = data[2] = data[3] = nullptr;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    }
}

BBM_REGISTER(153, "Multiple Parition Skip for MLC", BBMgr_SkipMPF_MLC)
