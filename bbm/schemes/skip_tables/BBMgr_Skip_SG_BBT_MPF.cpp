/*
 * Lays the image out in up to 16 partitions and adds the two-copy table in the top blocks.
 * Initialize reads and checks the settings, switches every block off, then switches on the data
 * blocks of the used partitions and the two table blocks. After the bad-block read,
 * BadBlocksReadNotify maps each socket's partitions, places the table blocks and builds the page
 * images. The mapping works from the arrays filled at set-up, so Initialize has to run first.
 */
#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(244, "Skip_SG_BBT_MPF", BBMgr_SG_BBT_MPF)

BBMgr_SG_BBT_MPF::~BBMgr_SG_BBT_MPF()
{
    DtorNote("BBMgr_SG_BBT_MPF: dtor\n");
}

void BBMgr_SG_BBT_MPF::ReadQmpPartitions()
{
    char name[64];
    for (u32 i = 0; i < 16; ++i) {
        const u32 n = i + 1;
        std::snprintf(name, sizeof name, "QMP Partition %u Start", unsigned(n));
        SFValueGetPrivate(name, &m_dwPartStart[i], __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "QMP Partition %u End", unsigned(n));
        SFValueGetPrivate(name, &m_dwPartEnd[i], __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "QMP Partition %u Length", unsigned(n));
        SFValueGetPrivate(name, &m_dwPartLength[i], __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "QMP Partition %u Attribute", unsigned(n));
        SFValueGetPrivate(name, &m_dwPartAttribute[i], __LINE__, m_src_file);
        m_dwPartSize[i] = m_dwPartEnd[i] - m_dwPartStart[i] + 1;
        if (m_dwPartEnd[i] > m_dev_blocks && m_dwPartEnd[i] != kNoBlock)
            Raise(553, __LINE__, "Partition End Address exceeds device size.");
    }
}

void BBMgr_SG_BBT_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    ReadHardwareEcc();
    CheckBitmapFits();
    ReadQmpPartitions();
    AllocMaps("No enough memory for m_dwBlockMap\n");
    // Everything starts disabled, so the reserve between a partition's data and its End stays off:
    // Start 100, Length 20, End 129 enables 100 to 119 and leaves 120 to 129 alone.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    for (u32 i = 0; i < 16; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        // The signed cast makes values from 0x80000000 up negative, so the range test refuses them
        // too.
        const s64 start = static_cast<std::int32_t>(m_dwPartStart[i]);
        if (start < 0 || start > s64(m_dev_blocks))
            Raise(553, __LINE__, "Partition Start Address is invalid value.");
        const s64 end = static_cast<std::int32_t>(m_dwPartStart[i] + m_dwPartLength[i]);
        if (end < 0 || end > s64(m_dev_blocks))
            Raise(553, __LINE__, "Partition Length is invalid value.");
        for (s64 b = start; b < end; ++b)
            m_api_p->BlockEnableSet(1, u32(b), 1);
    }
    EnableTableBlocks();
    TakeWorkSpace(m_szText);
}

void BBMgr_SG_BBT_MPF::MapPartitions()
{
    for (int s = 0; s < 4; ++s) {
        ClearMap(s);
        for (u32 i = 0; i < 16; ++i) {
            // Reset before the test, so an unused partition reports no bad blocks.
            m_dwPartBadBlks[s][i] = 0;
            if (!IsPartitionUsed(i))
                continue;
            m_dwPartBadBlks[s][i] = CheckPartition(s, i, m_dwPartStart[i], m_dwPartEnd[i], m_dwPartLength[i],
                                                   "Not enough blocks in partition %d on DUT%d \n");
            MapSkipRange(s, m_dwPartStart[i], m_dwPartEnd[i]);
        }
    }
}

int BBMgr_SG_BBT_MPF::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    MapPartitions();
    PlaceTableBlocks();
    for (int s = 0; s < 4; ++s)
        BuildTable(s, 0x200);
    // The codes cover the main areas, so the images must be complete by now.
    if (m_dwHardwareECC == 0)
        AddSoftwareCodes();
    return 0;
}
