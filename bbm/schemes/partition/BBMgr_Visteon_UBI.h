// "BBM_Visteon_UBI": the 256-partition layout that cuts partitions at and
// above the first UBI area instead of failing the socket: data that no longer
// fit are not written on that socket, and the UBI volumes there end shorter.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_Visteon_UBI : public MpfSkeleton<256> {
public:
    explicit BBMgr_Visteon_UBI(const SchemeArgs& args);
    ~BBMgr_Visteon_UBI() override;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    u32 Mtd1Start() const { return m_MTD1_StartBLK; }

protected:
    void PassSlotNote(u32 slot, bool used, u32 gap) override;
    bool PartitionChecked(u32 i) const override { return m_dwPartStart[i] < m_MTD1_StartBLK; }
    bool MapsPastEnd(u32) const override { return false; }
    void NoteUnmapped(u32 s, u32 i, u32 logical, u32 candidate) override;

    u32 m_MTD1_StartBLK;  // first block of the UBI areas
    u32 m_MTD2_StartBLK;
    u32 m_MTD3_StartBLK;
    u32 m_MTD4_StartBLK;
};
