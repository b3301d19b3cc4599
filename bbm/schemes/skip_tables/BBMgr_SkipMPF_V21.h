// "Skip with Partition V21 style": the SMP partition scheme with a special
// block range in which blocks are used in pairs.  A partition wholly inside
// the range is mapped two blocks at a time, a bad block costing its whole
// pair, so that every pair of logical blocks lies on two adjacent good
// blocks.
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_SkipMPF.h"

class BBMgr_SkipMPF_V21 : public BBMgr_SkipMPF {
public:
    using BBMgr_SkipMPF::BBMgr_SkipMPF;
    ~BBMgr_SkipMPF_V21() override;

    void Initialize() override;

    u32 RangeStart() const { return m_dwSpecialRangeStart; }
    u32 RangeEnd() const { return m_dwSpecialRangeEnd; }

protected:
    void MapOnePartition(int s, u32 i) override;

    u32 m_dwSpecialRangeStart = 509;
    u32 m_dwSpecialRangeEnd = 3708;
};
