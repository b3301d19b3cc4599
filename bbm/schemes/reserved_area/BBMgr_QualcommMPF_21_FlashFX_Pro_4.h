// "Qualcomm V2.1 FlashFXPro 4": up to the start block X of the last
// Qualcomm partition (plus the partitions' data offset) the device is laid
// out by the Qualcomm v2.1 partition scheme (115); from X to the end it is
// the FlashFX Pro 4.1 area.
#pragma once

#include "bbm/schemes/reserved_area/fx_composite.h"

class BBMgr_QualcommMPF_21_FX4 : public FlashFxComposite {
public:
    using FlashFxComposite::FlashFxComposite;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    std::uint8_t QueryExpOnChipECCState(int block) override;
    ~BBMgr_QualcommMPF_21_FX4() override;

protected:
    bool FrontSeesAllBlocks() const override { return false; }
};
