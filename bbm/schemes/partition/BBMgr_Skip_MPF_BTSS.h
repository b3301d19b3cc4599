// "Skip MPF BTSS": the image in 16 partitions, and in the first four pages
// of block 0 two records the target reads at start-up, built per socket in
// the host's work space: the device's bad-block list (pages 0-2) and a
// status record (page 3).
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_MPF_BTTS : public MpfSkeleton16 {
public:
    explicit BBMgr_MPF_BTTS(const SchemeArgs& args);
    ~BBMgr_MPF_BTTS() override;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    u32 m_dwMainBytes;
    u32 m_dwPageBytes;
    u32 m_dwPartAttribute[16];
    u32 m_dwWorkSpaceSize;
    u8* m_pWorkSpace;

protected:
    void ReadPartitionSettings() override;
    void CheckLayout() override {}
    void ProgramDisablePass() override;
    void AllocateMaps() override;
    void BuildMarkTable() override {}
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }

private:
    u8* ListPage(u32 s) const { return m_pWorkSpace + 2 * s * m_dwPageBytes; }
    u8* StatPage(u32 s) const { return m_pWorkSpace + (2 * s + 1) * m_dwPageBytes; }
};
