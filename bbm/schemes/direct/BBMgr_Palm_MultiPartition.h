// "Palm MultiPartition": three partitions with fixed physical starts (boot
// code from block 0, tokens, OS image).  Each partition's blocks are placed
// by the skip translation counted from its own first block; the last blocks
// of the boot-code and tokens partitions are reserve tails that absorb the
// partition's bad blocks and are not programmed.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_PalmMP : public DirectSkip {
public:
    explicit BBMgr_PalmMP(const SchemeArgs& args);
    ~BBMgr_PalmMP() override;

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
    bool InTail(u32 logical) const;
};
