#include "bbm/schemes/mediatek/BBMgr_MTK_MTD_MP.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_MTK_MTD_MP::~BBMgr_MTK_MTD_MP() = default;

void BBMgr_MTK_MTD_MP::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    const u32 B = m_pages_per_blk * m_mainarea_sz_bytes;
    char name[64], text[160];
    u32 data_start = 0;
    for (u32 n = 0; n < kParts; ++n) {
        u32 start = 0, size = 0;
        std::snprintf(name, sizeof name, "Partition %u Physical Start", unsigned(n));
        const bool used = m_api_p->SFValueGet(name, &start) != 0;
        std::snprintf(name, sizeof name, "Partition %u Data Size", unsigned(n));
        if (!m_api_p->SFValueGet(name, &size))
            size = 0;
        m_phys_start[n] = used ? start / B : kUnused;
        m_data_blocks[n] = size / B;
        m_data_start[n] = data_start;
        data_start += m_data_blocks[n];
        if (used) {
            std::snprintf(text, sizeof text, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                          int(n), int(m_phys_start[n]), int(m_data_start[n]), int(m_data_blocks[n]));
            m_api_p->EvtLogPost(text);
        }
    }
    for (u32 i = 0; i < NumBlocksProgGet(); ++i) {
        if (!m_api_p->BlockEnableGet(1, i))
            continue;
        bool inside = false;
        for (u32 n = 0; n < kParts && !inside; ++n)
            inside = IsPartitionUsed(n) && i >= m_data_start[n] && i < m_data_start[n] + m_data_blocks[n];
        if (!inside)
            m_api_p->BlockEnableSet(1, i, 0);
    }
    m_api_p->BlockEnableCommit();
    m_api_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_api_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(u32 logical, u32 phys[4])
{
    u32 n = 0;
    while (n < kParts &&
           !(IsPartitionUsed(n) && logical >= m_data_start[n] && logical < m_data_start[n] + m_data_blocks[n]))
        ++n;
    if (n == kParts) {
        dbgprintf("blk = #%d, doesn't belongs to any partition!\n", int(logical));
        Raise(40, __LINE__, nullptr);
    }
    const std::uint64_t t = std::uint64_t(m_phys_start[n]) + (logical - m_data_start[n]);
    if (t >= m_dev_blocks)
        Raise(40, __LINE__, nullptr);
    BlockNumTranslate_Skip(static_cast<u32>(t), phys, 0);
    for (int s = 0; s < 4; ++s)
        if (phys[s] >= m_dev_blocks) {
            dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n", int(logical), s,
                      int(phys[s]), int(m_dev_blocks));
            Raise(40, __LINE__, nullptr);
        }
}

BBM_REGISTER(213, "MTK_MTD_MP", BBMgr_MTK_MTD_MP)
