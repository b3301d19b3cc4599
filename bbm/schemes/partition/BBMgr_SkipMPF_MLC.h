// "Multiple Parition Skip for MLC": the Qualcomm partition layout that leaves
// pages of all ones unprogrammed, so that MLC pages which hold no data stay
// erased.  Verify and read see the pages unchanged.
#pragma once

#include "bbm/blank_page.h"
#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_SkipMPF_MLC : public BlankPageSkip<MpfSkeleton16> {
public:
    using BlankPageSkip<MpfSkeleton16>::BlankPageSkip;
    ~BBMgr_SkipMPF_MLC() override;

protected:
    u32 MarkTableEntries() override { return 64; }
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }
};
