#include "bbm/schemes/direct/BBMgr_Skip_MLC3.h"

#include "bbm/blank_page.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3()
{
    dbgprintf("BBMgr_Skip_MLC3: dtor\n");
}

void BBMgr_Skip_MLC3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                  ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    SkipBlankPage(*this, block, page, data);
}

BBM_REGISTER(139, "Skip bad blocks MLC3", BBMgr_Skip_MLC3)
