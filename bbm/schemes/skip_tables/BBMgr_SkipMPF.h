// "Skip with Partition style" (SMP partitions): up to 28 partitions given
// in pages by the job, converted to blocks; each partition's image data go
// into its good blocks, every block outside the partitions' data is left
// unprogrammed, and the factory-mark scan uses a mark table of the spare
// positions.
//
// The SMP settings, their conversion to blocks and the partition map are
// shared by the other SMP schemes, which derive from this class.
#pragma once

#include "bbm/schemes/skip_tables/skip_tables_kit.h"

class BBMgr_SkipMPF : public SkipTableScheme {
public:
    static constexpr u32 kMaxParts = 28;

    explicit BBMgr_SkipMPF(const SchemeArgs& args);
    ~BBMgr_SkipMPF() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark; }

    u32 PartCount() const { return m_dwPartNum; }
    u32 PartStart(u32 i) const { return m_dwPartStart[i]; }
    u32 PartEnd(u32 i) const { return m_dwPartEnd[i]; }
    u32 PartLength(u32 i) const { return m_dwPartLength[i]; }
    u32 PartGap(u32 i) const { return m_dwPartGap[i]; }
    u32 PartBadBlocks(u32 s, u32 i) const { return m_dwPartBadBlks[s][i]; }

protected:
    // Most partitions the scheme's settings describe.
    virtual u32 MaxParts() const { return kMaxParts; }
    // Partition i skip-mapped for socket s (after the shortage check).
    virtual void MapOnePartition(int s, u32 i);

    // "SMP Partition Number" and the pages of each partition, in blocks.
    void ReadSmpPartitions();
    // Disables the blocks after the data of partitions last .. first.
    void DisableGaps(u32 first);
    // Disables every block outside the partitions (ascending order).
    void DisableOutside();
    void BuildMarkTable();
    void MapPartitions();

    u32 m_dwPartNum;
    u32 m_dwPartStart[kMaxParts];
    u32 m_dwPartEnd[kMaxParts];
    u32 m_dwPartLength[kMaxParts];
    u32 m_dwPartSize[kMaxParts];
    u32 m_dwPartBadBlks[4][kMaxParts];
    u32 m_dwPartGap[kMaxParts];
    u16* m_pSpecialBBmark;
};
