// "Skip with Partition style" without boot replication (identifier 149):
// the SMP partitions, at most 16, without a mark table; partition 1 holds
// image data like the others and its blocks after the data stay enabled.
// Only the gaps of partitions 2 and up are left unprogrammed.
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_SkipMPF.h"

class BBMgr_SkipMPF_No_OMAP : public BBMgr_SkipMPF {
public:
    using BBMgr_SkipMPF::BBMgr_SkipMPF;
    ~BBMgr_SkipMPF_No_OMAP() override;

    void Initialize() override;
    bool HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }

protected:
    u32 MaxParts() const override { return 16; }
};
