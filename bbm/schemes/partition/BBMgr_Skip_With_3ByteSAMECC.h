// "Skip With 3ByteSAMECC": the Qualcomm partition layout with setting names
// built at run time and a spare-sized mark table for main areas of 512, 2048
// and 4096 bytes.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_Skip_With_3ByteSAMECC : public MpfSkeleton<16> {
public:
    using MpfSkeleton<16>::MpfSkeleton;
    ~BBMgr_Skip_With_3ByteSAMECC() override;

protected:
    u32 MarkPageSizes() const override { return mpf::kPagesUpTo4096; }
};
