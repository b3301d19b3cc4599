// "Qualcomm Multiple Partition v2.1": the partitions of the v2.1 skeleton,
// numbered from 0, with an optional block offset of the partition data in
// the image.  Further registrations and composite schemes build this class
// through its Construct.
#pragma once

#include "bbm/schemes/partition/qmp_v21_kit.h"

class BBMgr_QualcommMPF_21 : public QmpV21Skeleton {
public:
    using QmpV21Skeleton::QmpV21Skeleton;
    ~BBMgr_QualcommMPF_21() override;
};
