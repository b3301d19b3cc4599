// "Palm MultiPartition": three partitions with fixed physical starts (boot
// code from block 0, tokens, OS image).  Each partition's blocks are placed
// by the skip translation counted from its own first block; the last blocks
// of the boot-code and tokens partitions are reserve tails that absorb the
// partition's bad blocks and are not programmed.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_PalmMP : public DirectSkip {
public:
    BBMgr_PalmMP(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                 u32 spare_sz, FlashProgAPI* api_p, u8 dev_width, u32 die_avail_start, u32 die_data_start,
                 u32 die_avail_end, u32 die_data_end, u32 dev_avail_size, u32 bbmark_offset);
    ~BBMgr_PalmMP() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_PalmMP>(p); }

    void Initialize() override;
    using DirectSkip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    int BadBlocksReadNotify() override;

    u32 m_dwBootCodeMaxBB = 0;         // BMax
    u32 m_dwTokensMaxBB = 0;           // TMax
    u32 m_dwTokensPhyStartBlock = 0;   // TS
    u32 m_dwOSImagePhyStartBlock = 0;  // OS

protected:
    const char* SrcFile() const override;
    bool InTail(u32 logical) const;
};
