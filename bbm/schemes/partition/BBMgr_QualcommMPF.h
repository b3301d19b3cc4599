// "Qualcomm Multiple Partition style": the image in up to 16 partitions
// defined by the job, bad blocks skipped inside each partition per socket,
// and a mark table with one entry per spare byte.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_QualcommMPF : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_QualcommMPF() override;
};
