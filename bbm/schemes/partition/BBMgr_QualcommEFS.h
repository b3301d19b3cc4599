// "Qualcomm MSM6100 EFS style": boot/code and EFS areas (see efs_kit.h);
// the EFS start block must be good, and the bad blocks below it must fit
// into the padding.
#pragma once

#include "bbm/schemes/partition/efs_kit.h"

class BBMgr_QualcommEFS : public EfsSkeleton {
public:
    using EfsSkeleton::EfsSkeleton;
    ~BBMgr_QualcommEFS() override;

protected:
    bool SocketFits(u32 s, char* text, std::size_t len) const override;
};
