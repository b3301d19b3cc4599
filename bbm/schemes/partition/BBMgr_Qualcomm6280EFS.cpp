#include "bbm/schemes/partition/BBMgr_Qualcomm6280EFS.h"

#include <cstdio>

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(56, "Qualcomm MSM6280 EFS style", BBMgr_Qualcomm6280EFS)

BBMgr_Qualcomm6280EFS::~BBMgr_Qualcomm6280EFS()
{
    dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n");
}

bool BBMgr_Qualcomm6280EFS::SocketFits(u32 s, char* text, std::size_t len) const
{
    const u32 c = m_bad_blk_num[s];
    if (c > m_dwEFSPadBlocks) {
        std::snprintf(text, len, "Reserved block array too small, need:%d blocks on DUT%d \n", int(c),
                      int(SocketNumChange(s + 1)));
        return false;
    }
    return true;
}
