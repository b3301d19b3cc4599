#include "bbm/schemes/direct/BBMgr_PAN_No_Map_Config.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"

void BBMgrPAN_No_Map_Config::Initialize()
{
    m_api_p->SFValueGet("# of Allowable Bad Blocks in Boot Area", &m_dwAllowedBad);
    BBMgrPAN_No_Map::Initialize();
}

bool BBMgrPAN_No_Map_Config::OverLimit(int s, char* line, std::size_t size)
{
    u32 inside = 0;
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        inside += m_bad_blk_list[s][i].bad_block < m_dwAreaBlocks;
    if (inside <= m_dwAllowedBad)
        return false;
    std::snprintf(line, size, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(inside));
    return true;
}

BBM_REGISTER(169, "PAN No Map Config style", BBMgrPAN_No_Map_Config)
