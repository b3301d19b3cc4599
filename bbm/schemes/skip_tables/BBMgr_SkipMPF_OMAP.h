// "Skip with Partition style" with OMAP boot replication (identifier 120):
// the SMP partitions, at most 16, without a mark table; every logical
// block of partition 1 but its last is programmed with a copy of the
// image's first block, for a boot loader that tries the copies in turn.
// The copy is held in the host's work space.
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_SkipMPF.h"

class BBMgr_SkipMPF_OMAP : public BBMgr_SkipMPF {
public:
    using BBMgr_SkipMPF::BBMgr_SkipMPF;
    ~BBMgr_SkipMPF_OMAP() override;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    bool HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }

protected:
    u32 MaxParts() const override { return 16; }

    u8* m_pWorkSpace = nullptr;
};
