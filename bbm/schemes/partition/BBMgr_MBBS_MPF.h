// "Multi bad block scheme multi partition style" (243): three bad-block
// strategies by partition position: good blocks in place, good pairs of
// blocks in place, and skipping inside the partition.
#pragma once

#include "bbm/schemes/partition/mbbs_kit.h"

class BBMgr_MBBS_MPF : public MbbsSkeleton {
public:
    using MbbsSkeleton::MbbsSkeleton;
    ~BBMgr_MBBS_MPF() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;

    void MapBlocks();

protected:
    u32 MarkPageSizes() const override { return mpf::kPagesUpTo4096; }

    // Good blocks in place, partitions first..last.
    void MapBlocks_Branch1(u32 s, u32 first, u32 last);
    // Good pairs in place, partitions first..last.
    void MapBlocks_Branch2(u32 s, u32 first, u32 last);
};
