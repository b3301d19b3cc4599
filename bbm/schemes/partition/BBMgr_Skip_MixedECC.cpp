#include "bbm/schemes/partition/BBMgr_Skip_MixedECC.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_MixedECC::~BBMgr_Skip_MixedECC()
{
    dbgprintf("BBMgr_Skip_MixedECC: dtor\n");
}

void BBMgr_Skip_MixedECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
}

BBMgr_Skip_MixedECC::u8 BBMgr_Skip_MixedECC::QueryExpOnChipECCState(int block)
{
    // All four 512-byte sectors of a page from partition 2 on.
    return static_cast<u32>(block) < m_dwPartStart[1] ? 0 : 0x0F;
}

BBM_REGISTER(259, "Skip with mixed ECC", BBMgr_Skip_MixedECC)
