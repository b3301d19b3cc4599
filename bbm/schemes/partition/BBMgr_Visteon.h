// "BBM_Visteon": the Qualcomm partition layout with 256 partitions, their
// setting names built at run time.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_Visteon : public MpfSkeleton<256> {
public:
    using MpfSkeleton<256>::MpfSkeleton;
    ~BBMgr_Visteon() override;

protected:
    u32 MarkPageSizes() const override { return mpf::kPagesUpTo4096; }
};
