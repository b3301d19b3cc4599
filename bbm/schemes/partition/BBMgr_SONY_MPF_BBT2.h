// "SONY Multiple Partition style": the 16 partitions of the Qualcomm layout,
// and on every socket a bad-block table of that socket's device, the main
// copy in the highest good block and the mirror in the next good block
// below it (page 0 of each), with Reed-Solomon codes per 540-byte unit.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_SONY_MPF_BBT2 : public MpfSkeleton16 {
public:
    explicit BBMgr_SONY_MPF_BBT2(const SchemeArgs& args);
    ~BBMgr_SONY_MPF_BBT2() override;

    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override { return TopTablePreProgBlock(index, phys); }

    u8* m_pMirrorBBTPage[4];
    u8* m_pMainBBTPage[4];
    u32 m_location_mirror[4];
    u32 m_location_main[4];
    u32 m_dwMirrorBBTLogBlock;
    u32 m_dwMainBBTLogBlock;

protected:
    void AfterPartitionSettings() override;
    void ProgramDisablePass() override;
    u32 MarkPageSizes() const override { return mpf::kPagesUpTo4096; }

private:
    void BuildTables(u32 s);
    void FindTableBlocks(u32 s);
};
