#include "bbm/schemes/partition/BBMgr_QualcommEFS.h"

#include <cstdio>

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(9, "Qualcomm MSM6100 EFS style", BBMgr_QualcommEFS)

BBMgr_QualcommEFS::~BBMgr_QualcommEFS()
{
    dbgprintf("BBMgr_QualcommEFS: dtor\n");
}

bool BBMgr_QualcommEFS::SocketFits(u32 s, char* text, std::size_t len) const
{
    const int socket = int(SocketNumChange(s + 1));
    if (IsListed(s, m_dwDeviceEFSStart)) {
        std::snprintf(text, len, "Device FS Start block is bad on DUT %d.", socket);
        return false;
    }
    if (CountBadBelow(s, m_dwDeviceEFSStart) > m_dwEFSPadBlocks) {
        std::snprintf(text, len,
                      "There are too many bad blocks before the FS start on the device "
                      "need:%d blocks of padding on DUT%d \n",
                      int(m_dwEFSPadBlocks), socket);
        return false;
    }
    return true;
}
