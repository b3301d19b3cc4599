// Skip schemes that keep logical block 0 on physical block 0 whatever its
// state; every other block is skipped from block 0 upward, so a bad block 0
// moves logical 1 to block 2.
//
// "Skip with Check image ECC" also accepts a bad block 0 and erases
// through the scheme's view of the device.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_SkipPinnedBlock0 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;
};

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_SkipPinnedBlock0 {
public:
    using BBMgr_SkipPinnedBlock0::BBMgr_SkipPinnedBlock0;
    ~BBMgr_Skip_with_Check_image_ECC() override;

    // The base checks without the one on block 0.
    int BadBlocksReadNotify() override;
    bool NeedBBMStyleErase() override { return true; }
};
