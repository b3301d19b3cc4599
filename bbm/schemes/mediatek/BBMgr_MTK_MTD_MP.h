// "MTK_MTD_MP": up to 32 partitions that lie back to back in the data file
// and at chosen physical positions on the device ("Partition n Physical
// Start" / "Partition n Data Size", in bytes).  Each partition's run of image
// blocks is placed from its physical start with the skip translation;
// blocks outside every run are not programmed.  The data pass unchanged.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    using u32 = std::uint32_t;
    enum { kParts = 32 };
    static constexpr u32 kUnused = 0xFFFFFFFFu;

    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_MTK_MTD_MP() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool IsPartitionUsed(u32 n) const { return n < kParts && m_phys_start[n] != kUnused; }

private:
    u32 m_phys_start[kParts] = {};
    u32 m_data_blocks[kParts] = {};
    u32 m_data_start[kParts] = {};
};
