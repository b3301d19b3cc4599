/*
 * Maps image data partition by partition, skipping the bad blocks within each. Initialize reads
 * the partitions from the job, disables the blocks that get no data and prepares the map and mark
 * table. After the bad blocks are read, BadBlocksReadNotify fills the map of each socket through
 * MapPartitions. Derived schemes reuse these steps selectively and can change the mapping through
 * MapOnePartition.
 */
#include "bbm/schemes/skip_tables/BBMgr_SkipMPF.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/mark_table.h"
#include "bbm/registry.h"

BBM_REGISTER(66, "Skip with Partition style", BBMgr_SkipMPF)

BBMgr_SkipMPF::BBMgr_SkipMPF(const SchemeArgs& args)
    : SkipTableScheme(args), m_dwPartNum(0), m_dwPartStart{}, m_dwPartEnd{}, m_dwPartLength{}, m_dwPartSize{},
      m_dwPartBadBlks{}, m_dwPartGap{}, m_pSpecialBBmark(nullptr)
{}

BBMgr_SkipMPF::~BBMgr_SkipMPF()
{
    DtorNote("BBMgr_SkipMPF: dtor\n");
    if (m_pSpecialBBmark)
        m_api_p->MemFree(m_pSpecialBBmark);
    m_pSpecialBBmark = nullptr;
}

// Start and end are rounded down to blocks, the length up. With 64 pages a block, start 640, end
// 1279 and length 100 become blocks 10 to 19 with 2 blocks of data and a size of 10.
void BBMgr_SkipMPF::ReadSmpPartitions()
{
    SFValueGetPrivate("SMP Partition Number", &m_dwPartNum, __LINE__, m_src_file);
    if (m_dwPartNum > MaxParts()) {
        const u32 n = m_dwPartNum;
        // Cleared before raising, so that a count larger than the arrays is never left behind for
        // the loops over partitions.
        m_dwPartNum = 0;
        RaiseF(553, __LINE__, "SMP Partition Number %u exceeds %u partitions.", unsigned(n), unsigned(MaxParts()));
    }
    const u32 ppb = m_pages_per_blk;
    char name[64];
    for (u32 i = 0; i < m_dwPartNum; ++i) {
        u32 start = 0, end = 0, length = 0;
        std::snprintf(name, sizeof name, "SMP Partition %u Start", unsigned(i + 1));
        SFValueGetPrivate(name, &start, __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "SMP Partition %u End", unsigned(i + 1));
        SFValueGetPrivate(name, &end, __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "SMP Partition %u Length", unsigned(i + 1));
        SFValueGetPrivate(name, &length, __LINE__, m_src_file);
        m_dwPartStart[i] = start / ppb;
        m_dwPartEnd[i] = end / ppb;
        m_dwPartLength[i] = length / ppb + (length % ppb ? 1 : 0);
        m_dwPartSize[i] = m_dwPartEnd[i] - m_dwPartStart[i] + 1;
        if (m_dwPartEnd[i] > m_dev_blocks && m_dwPartEnd[i] != kNoBlock)
            Raise(553, __LINE__, "Partition End Address exceeds device size.");
    }
}

// The gap runs from the first block behind the data to the partition's end: for blocks 10 to 19
// with length 2 it is 12 to 19, so 8 blocks. Signed 64-bit counting lets the downward loop end
// even when the data end is block 0.
void BBMgr_SkipMPF::DisableGaps(u32 first)
{
    for (u32 i = m_dwPartNum; i-- > first;) {
        const s64 data_end = s64(m_dwPartStart[i]) + m_dwPartLength[i];
        m_dwPartGap[i] = static_cast<u32>(s64(m_dwPartEnd[i]) - data_end + 1);
        for (s64 b = m_dwPartEnd[i]; b >= data_end; --b)
            if (b < s64(m_dev_blocks))
                m_api_p->BlockEnableSet(1, u32(b), 0);
    }
}

void BBMgr_SkipMPF::DisableOutside()
{
    u32 j = 0;
    for (u32 b = 0; b < m_dev_blocks; ++b) {
        if (j == m_dwPartNum || b < m_dwPartStart[j]) {
            m_api_p->BlockEnableSet(1, b, 0);
        } else {
            // Jumps to the partition's last block, and the loop increment then steps past it.
            // Partitions 10 to 19 and 30 to 39 thus leave 0 to 9, 20 to 29 and 40 onward disabled.
            b = m_dwPartEnd[j];
            ++j;
        }
    }
}

// Built once and kept until destruction. The settings are checked before the allocation, and the
// pointer is stored only after the table has been filled.
void BBMgr_SkipMPF::BuildMarkTable()
{
    if (m_pSpecialBBmark)
        return;
    const MarkTableSettings marks = ReadMarkTableSettings(m_api_p);
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(553, __LINE__, "device data width specified niether 16 nor 8!?");
    // Entry 63 ends the table.
    if (marks.valid && marks.offset >= 63)
        RaiseF(553, __LINE__, "Bad Block Marker Offset %u is beyond the mark table.", unsigned(marks.offset));
    u16* t = static_cast<u16*>(m_api_p->MemAlloc(64 * 2));
    if (!t)
        Raise(545, __LINE__, "No enough memory for the bad block mark table");
    FillMarkTable(t, 64, m_dev_word_size, m_page_size, marks);
    m_pSpecialBBmark = t;
}

void BBMgr_SkipMPF::Initialize()
{
    BadBlockMgr::Initialize();
    ReadSmpPartitions();
    DisableGaps(0);
    DisableOutside();
    // One commit follows both passes, so it covers the gaps and the outside blocks together.
    m_api_p->BlockEnableCommit();
    AllocMaps("No enough memory for m_dwBlockMap\n");
    BuildMarkTable();
}

void BBMgr_SkipMPF::MapOnePartition(int s, u32 i)
{
    MapSkipRange(s, m_dwPartStart[i], m_dwPartEnd[i]);
}

// The map is cleared first, so entries outside the partitions do not keep values from the previous
// devices. CheckPartition comes before the mapping and supplies the bad-block count.
void BBMgr_SkipMPF::MapPartitions()
{
    for (int s = 0; s < 4; ++s) {
        ClearMap(s);
        for (u32 i = 0; i < m_dwPartNum; ++i) {
            m_dwPartBadBlks[s][i] = CheckPartition(s, i, m_dwPartStart[i], m_dwPartEnd[i], m_dwPartLength[i],
                                                   "Not enough blocks in partition %d on DUT%d \n");
            MapOnePartition(s, i);
        }
    }
}

int BBMgr_SkipMPF::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0)
        MapPartitions();
    return result;
}
