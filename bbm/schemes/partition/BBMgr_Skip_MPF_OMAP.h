// "Qualcomm Multiple Partition style" for OMAP targets: the Qualcomm layout
// with a mark table sized from the main area instead of the spare area.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_Skip_MPF_OMAP : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_Skip_MPF_OMAP() override;

protected:
    u32 MarkTableEntries() override;
};
