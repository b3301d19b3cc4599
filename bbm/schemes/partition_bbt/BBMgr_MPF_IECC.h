// "MPF IECC": the image over up to 16 partitions with per-socket skip maps,
// and the device's on-chip ECC expected from a configured block on.
#pragma once

#include "bbm/schemes/partition_bbt/gmpf_partitions.h"

class BBMgr_MPF_IECC : public GmpfPartitions {
public:
    using GmpfPartitions::GmpfPartitions;
    ~BBMgr_MPF_IECC() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    std::uint8_t QueryExpOnChipECCState(int block) override;

protected:
    u32 m_dwIntECCStartBlock = 0;
};
