/*
 * Adds pairwise mapping to the partition scheme. Initialize reads the special range before the
 * partitions, and the overridden MapOnePartition uses it later, when the bad blocks are known.
 */
#include "bbm/schemes/skip_tables/BBMgr_SkipMPF_V21.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(215, "Skip with Partition V21 style", BBMgr_SkipMPF_V21)

BBMgr_SkipMPF_V21::~BBMgr_SkipMPF_V21()
{
    DtorNote("BBMgr_SkipMPF_V21: dtor\n");
}

void BBMgr_SkipMPF_V21::Initialize()
{
    BadBlockMgr::Initialize();
    m_dwSpecialRangeStart = 509;
    m_dwSpecialRangeEnd = 3708;
    m_api_p->SFValueGet("SWP: Special Range Start Block", &m_dwSpecialRangeStart);
    m_api_p->SFValueGet("SWP: Special Range End Block", &m_dwSpecialRangeEnd);
    if ((s64(m_dwSpecialRangeEnd) - s64(m_dwSpecialRangeStart) + 1) % 2 != 0)
        Raise(553, __LINE__, "The special Range must have even number of blocks!");
    ReadSmpPartitions();
    DisableGaps(0);
    DisableOutside();
    m_api_p->BlockEnableCommit();
    AllocMaps("No enough memory for m_dwBlockMap\n");
    BuildMarkTable();
}

void BBMgr_SkipMPF_V21::MapOnePartition(int s, u32 i)
{
    const u32 start = m_dwPartStart[i], end = m_dwPartEnd[i];
    // A partition reaching even one block outside the range is mapped block by block as usual.
    if (start < m_dwSpecialRangeStart || end > m_dwSpecialRangeEnd) {
        BBMgr_SkipMPF::MapOnePartition(s, i);
        return;
    }
    u32* map = m_dwBlockMap[s];
    u32 p = start;
    // With start 600 and block 603 bad, logical 600 and 601 stay in place, the pair 602 and 603 is
    // given up, and logical 602 and 603 go to 604 and 605.
    for (u32 l = start; l <= end; l += 2) {
        while (Listed(s, p) || Listed(s, p + 1))
            p += 2;
        map[l] = p;
        // A partition of an odd number of blocks ends with a single block.
        if (l + 1 <= end)
            map[l + 1] = p + 1;
        p += 2;
    }
}
