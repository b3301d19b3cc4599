#include "bbm/schemes/partition/BBMgr_SkipMPF_MLC.h"

#include "bbm/blank_page.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC()
{
    dbgprintf("BBMgr_SkipMPF_MLC: dtor\n");
}

void BBMgr_SkipMPF_MLC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                    ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    SkipBlankPage(*this, block, page, data);
}

BBM_REGISTER(153, "Multiple Parition Skip for MLC", BBMgr_SkipMPF_MLC)
