// "Skip BCH4": the Qualcomm partition layout without a mark table, so the
// device algorithm judges the factory marks its own way.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_Skip_BCH4 : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_Skip_BCH4() override;

protected:
    void BuildMarkTable() override {}
};
