// "Humax Multiple Partition style": the Qualcomm partition layout for main
// areas of 512, 2048 and 4096 bytes.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_HumaxHDRMPF : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_HumaxHDRMPF() override;

protected:
    u32 MarkPageSizes() const override { return mpf::kPagesUpTo4096; }
};
