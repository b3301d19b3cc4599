#include "bbm/schemes/partition/BBMgr_MBBS_MPF.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(243, "Multi bad block scheme multi partition style", BBMgr_MBBS_MPF)

BBMgr_MBBS_MPF::~BBMgr_MBBS_MPF()
{
    dbgprintf("BBMgr_MBBS_MPF: dtor\n");
}

void BBMgr_MBBS_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    ReadPartitionSettings();
    for (u32 n = 0; n < 2; ++n) {
        ReadStrategyBound(n);
        m_api_p->BlockEnableCommit();
    }
    CheckLayout();
    ProgramDisablePass();
    AllocateMaps();
    AllocateBadBytes();
    BuildMarkTable();
}

int BBMgr_MBBS_MPF::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0)
        MapBlocks();
    return result;
}

void BBMgr_MBBS_MPF::MapBlocks()
{
    for (u32 s = 0; s < 4; ++s) {
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_dwBlockMap[s][b] = mpf::kUnmapped;
        FillBadBytes(s);
        MapBlocks_Branch1(s, 0, m_dwBBSPartition[0]);
        MapBlocks_Branch2(s, m_dwBBSPartition[0] + 1, m_dwBBSPartition[1]);
        MapSkip(s, m_dwBBSPartition[1] + 1);
    }
}

void BBMgr_MBBS_MPF::MapBlocks_Branch1(u32 s, u32 first, u32 last)
{
    u32* map = m_dwBlockMap[s];
    for (u32 p = first; p <= last && p < 16; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const u32 start = m_dwPartStart[p], end = m_dwPartEnd[p];
        // The partition's blocks are copies kept in place: the socket needs
        // one of its data blocks good (the blocks past them are never
        // programmed and hold no copy).
        bool any = false;
        for (u32 b = start; b <= end && b < m_dev_blocks; ++b) {
            if (IsGood(s, b)) {
                map[b] = b;
                any = any || b - start < m_dwPartLength[p];
            }
        }
        if (!any) {
            ReportOverflow(p, s);
            return;
        }
    }
}

void BBMgr_MBBS_MPF::MapBlocks_Branch2(u32 s, u32 first, u32 last)
{
    u32* map = m_dwBlockMap[s];
    for (u32 p = first; p <= last && p < 16; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const u32 start = m_dwPartStart[p], end = m_dwPartEnd[p];
        bool any = false;
        for (u32 b = start; b <= end && b < m_dev_blocks; b += 2) {
            // With an odd size the last pair reaches one block past the end;
            // past the device end there is no pair at all.
            const bool pair = b + 1 < m_dev_blocks;
            map[b] = mpf::kUnmapped;
            if (pair)
                map[b + 1] = mpf::kUnmapped;
            if (pair && IsGood(s, b) && IsGood(s, b + 1)) {
                map[b] = b;
                map[b + 1] = b + 1;
                any = any || b - start < m_dwPartLength[p];
            }
        }
        if (!any) {
            ReportOverflow(p, s);
            return;
        }
    }
}
