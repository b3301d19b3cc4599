// "Skip with mixed ECC": the Qualcomm partition layout where the device's
// on-chip ECC is expected only from partition 2 on (the boot partition is
// written with the controller's own code).  The mark table is built but not
// offered.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_Skip_MixedECC : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_Skip_MixedECC() override;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    bool HasSpecialBBmark() override { return false; }
    u16* GetSpecialBBmark() override { return nullptr; }
    u8 QueryExpOnChipECCState(int block) override;

protected:
    u32 MarkPageSizes() const override { return mpf::kPagesUpTo4096; }
};
