#include "bbm/schemes/partition/BBMgr_NC_L300_04.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(182, "NComputing L300 0.4", BBMgr_NC_L300_04)

BBMgr_NC_L300_04::~BBMgr_NC_L300_04()
{
    dbgprintf("BBMgr_NC_L300_04: dtor\n");
}

void BBMgr_NC_L300_04::MapSocket(u32 s)
{
    const u32 D = m_data_offset_blocks;
    u32* map = m_dwBlockMap[s];

    // Partition 0: one to one; its end block itself is left out.
    if (IsPartitionUsed(0)) {
        for (u32 L = m_dwPartStart[0]; L < m_dwPartEnd[0] && L < m_dev_blocks; ++L) {
            const u32 candidate = L - D;
            if (!IsListed(s, candidate))
                map[L] = candidate;
        }
    }

    for (u32 i = 0; i < m_num_partitions; ++i)
        m_dwPartBadBlks[s][i] = 0;
    for (u32 i = 1; i < m_num_partitions; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        m_dwPartBadBlks[s][i] = CountBad(s, m_dwPartStart[i], m_dwPartEnd[i]);
        if (m_dwPartBadBlks[s][i] > m_dwPartSize[i] - m_dwPartLength[i])
            ReportOverflow(i, s);
        if (IsListed(s, 7)) {
            Log("Block#7 is bad on DUT%d \n", int(SocketNumChange(s + 1)));
            ReportSocket(s);
        }
        AssertPartition(i);
        SkipMap(s, i, true);
    }
    // A data block of partition 0 whose block is bad, or one past a
    // partition's blocks (a length above its size), has no place on the
    // socket: it fails rather than lose the block.
    ReportLostDataBlocks(s);
}
