#include "bbm/schemes/partition/BBMgr_QualcommSkipEFS.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(43, "Qualcomm MSM EFS Skip", BBMgr_QualcommSkipEFS)

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS()
{
    dbgprintf("BBMgr_QualcommSkipEFS: dtor\n");
}

bool BBMgr_QualcommSkipEFS::SocketFits(u32 s, char* text, std::size_t len) const
{
    // The EFS start block itself counts: it may be bad, but then the EFS
    // begins one block later and the padding must absorb it.
    if (CountBadBelow(s, m_dwDeviceEFSStart + 1) > m_dwEFSPadBlocks) {
        std::snprintf(text, len,
                      "There are too many bad blocks before the FS start on the device "
                      "need:%d blocks of padding on DUT%d \n",
                      int(m_dwEFSPadBlocks), int(SocketNumChange(s + 1)));
        return false;
    }
    return true;
}

void BBMgr_QualcommSkipEFS::MapBlocks()
{
    const u32 E = m_dwDeviceEFSStart;
    for (u32 s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s])
            continue;
        u32* map = m_dwBlockMap[s];
        for (u32 b = 0; b < m_dev_blocks; ++b)
            map[b] = kUnmapped;
        const BB_LIST_ENTRY* list = m_bad_blk_list[s];
        const u32 num = m_bad_blk_num[s];
        u32 j = 0;
        u32 P = MapBootArea(s, j);
        for (u32 L = m_dwBootCodeSize; L < m_dwImageEFSStart && L < m_dev_blocks; ++L) {
            while (j < num && list[j].bad_block == P) {
                // A listed block at or above the EFS start stays at j, so
                // that the EFS area still finds and skips it.
                if (list[j].bad_block < E)
                    ++j;
                ++P;
            }
            if (P < E) {
                map[L] = P;
            } else {
                map[L] = kUnmapped;
                m_api_p->BlockEnableSet(0, L, 0);
            }
            ++P;
        }
        MapEfsArea(s, j);
    }
}
