// "Multiple Parition Skip for MLC": the Qualcomm partition layout that leaves
// pages of all ones unprogrammed, so that MLC pages which hold no data stay
// erased.  Verify and read see the pages unchanged.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_SkipMPF_MLC : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_SkipMPF_MLC() override;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                     ImagePageInfo& window) override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_SkipMPF_MLC>(p); }

protected:
    u32 MarkTableEntries() override { return 64; }
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }
};
