// "MPF - Davinci": the partition layout of MPF IECC for products whose boot
// loader reads a boot area from fixed blocks.  The first two partitions are
// never skipped: their blocks are copies that keep their physical places,
// a socket's bad block there is not written (below the kernel block), and
// a socket without a good data block in one of them fails.  The image must
// carry the boot descriptor signature in block 1.
#pragma once

#include "bbm/schemes/partition_bbt/gmpf_partitions.h"

class BBMgr_MPF_DaVinci : public GmpfPartitions {
public:
    using GmpfPartitions::GmpfPartitions;
    ~BBMgr_MPF_DaVinci() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int GetNumBlocksPreProg() override { return 0; }
    bool BBMDisturbBlankCheck() override { return true; }

protected:
    bool Skips(u32 partition) const override { return partition >= 2; }
    bool BootPartition(u32 partition) const override { return partition < 2; }
    u32 IgnoredLogLevel() const override { return 2; }

    u32 m_dwKernelBlock = 50;
};
