// "Marvell File System": the Qualcomm partition layout whose program-disable
// pass neither switches off the blocks above the last partition nor commits,
// with a fixed mark record on spare words 0 and 5.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_Marvell : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_Marvell() override;

protected:
    bool PassHasTopRun() const override { return false; }
    bool PassCommits() const override { return false; }
    void BuildMarkTable() override;
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }
};
