// "Skip Bad Blocks within PrivateArea": the direct skip layout over the
// first "Blocks of Private Area" logical blocks only (large-page devices).
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Skip_PRA : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_Skip_PRA() override;

    void Initialize() override;
    u32 NumBlocksProgGet() override;

    u32 m_dwPrivateAreaBlocks = 0;
};
