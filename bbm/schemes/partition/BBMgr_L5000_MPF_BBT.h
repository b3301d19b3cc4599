// "L5000 Multiple Partition style": 16 partitions from the "SMP Partition"
// settings, and a bad-block table for the target in the last logical block,
// placed on each device on the highest good block at the top: page 0 a
// fixed signature page, page 1 the device's own bad blocks.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_L5000_MPF_BBT : public MpfSkeleton16 {
public:
    explicit BBMgr_L5000_MPF_BBT(const SchemeArgs& args);
    ~BBMgr_L5000_MPF_BBT() override;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    u8* m_pSignaturePage;
    u8* m_pBBTablePage[4];

protected:
    const mpf::NameTable16& NameTable() const override;
    void AfterPartitionSettings() override;
    void ProgramDisablePass() override;
    u32 MarkPageSizes() const override { return mpf::kPagesUpTo4096; }

private:
    void BuildTablePage(u32 s);
    void PlaceTable(u32 s);
};
