// "Monahans_FX41_MIX": the front M blocks are the Monahans scheme's (108,
// built over the whole device, so its relocation table in block 0 covers
// every bad block and its reserve of R blocks is the device's top), the
// blocks between are the FlashFX Pro 4.1 area starting at block M.
#pragma once

#include "bbm/schemes/reserved_area/fx_composite.h"

class BBMgr_Monahans_FX41_MIX : public FlashFxComposite {
public:
    using FlashFxComposite::FlashFxComposite;

    void Initialize() override;
    std::uint8_t QueryExpOnChipECCState(int block) override;
    ~BBMgr_Monahans_FX41_MIX() override;

protected:
    bool FrontSeesAllBlocks() const override { return true; }
};
