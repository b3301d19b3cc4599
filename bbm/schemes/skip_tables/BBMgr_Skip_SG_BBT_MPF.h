// "Skip_SG_BBT_MPF": the SG two-copy bad-block table of Skip_SG_BBT, with
// the image laid out in up to 16 "QMP Partition" partitions, bad blocks
// skipped inside each; every block outside the partitions' data and the
// two table blocks stays unprogrammed.
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT.h"

class BBMgr_SG_BBT_MPF : public BBMgr_SG_BBT {
public:
    using BBMgr_SG_BBT::BBMgr_SG_BBT;
    ~BBMgr_SG_BBT_MPF() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;

    bool IsPartitionUsed(u32 i) const { return i < 16 && m_dwPartStart[i] != kNoBlock; }
    u32 PartStart(u32 i) const { return m_dwPartStart[i]; }
    u32 PartEnd(u32 i) const { return m_dwPartEnd[i]; }
    u32 PartLength(u32 i) const { return m_dwPartLength[i]; }
    u32 PartBadBlocks(u32 s, u32 i) const { return m_dwPartBadBlks[s][i]; }

protected:
    // The four mandatory settings of partitions 1..16 and the end check.
    void ReadQmpPartitions();
    // Per socket: map cleared, then every used partition skip-mapped.
    void MapPartitions();

    u32 m_dwPartStart[16] = {};
    u32 m_dwPartEnd[16] = {};
    u32 m_dwPartLength[16] = {};
    u32 m_dwPartSize[16] = {};
    u32 m_dwPartAttribute[16] = {};
    u32 m_dwPartBadBlks[4][16] = {};
};
