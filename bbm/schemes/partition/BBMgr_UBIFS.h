// "UBIFS Multiple Partition Style": the image carries its partition header;
// the free blocks of UBI partitions get the template pages of image block 0.
#pragma once

#include "bbm/schemes/partition/ubi_kit.h"

class BBMgr_UBIFSMPF : public UbiPartitionScheme {
public:
    explicit BBMgr_UBIFSMPF(const SchemeArgs& args);
    ~BBMgr_UBIFSMPF() override;
};
