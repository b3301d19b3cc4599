// "Harman Multiple Partition style": the Qualcomm partition layout with a
// 64-entry mark table whatever the spare size.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

// What the Harman schemes share.
class HarmanMpfSkeleton : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;

protected:
    u32 MarkTableEntries() override { return 64; }
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }
};

class BBMgr_HarmanMPF : public HarmanMpfSkeleton {
public:
    using HarmanMpfSkeleton::HarmanMpfSkeleton;
    ~BBMgr_HarmanMPF() override;
};
