// "Qualcomm Multi PartFormat 2.1": the v2.1 partitions, with the partition
// count, the data offset and every length logged, and the top bit of every
// length (a format flag of the image tools) cleared.
#pragma once

#include "bbm/schemes/partition/qmp_v21_kit.h"

class BBMgr_QualcommMultiFormat_21 : public QmpV21Skeleton {
public:
    using QmpV21Skeleton::QmpV21Skeleton;
    ~BBMgr_QualcommMultiFormat_21() override;

protected:
    void PartitionCountRead(u32 count) override;
    void DataOffsetRead(u32 offset) override;
    u32 PartitionLengthRead(u32 i, u32 length) override;
};
