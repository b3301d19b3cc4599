// "Qualcomm MSM EFS Skip": the EFS layout in which the padding is mapped
// too: the padding blocks that lie on good device blocks below the EFS start
// are erased (never programmed), those that would reach the EFS start are
// neither mapped nor erased.  The EFS start block may be bad.
#pragma once

#include "bbm/schemes/partition/efs_kit.h"

class BBMgr_QualcommSkipEFS : public EfsSkeleton {
public:
    using EfsSkeleton::EfsSkeleton;
    ~BBMgr_QualcommSkipEFS() override;

protected:
    bool SocketFits(u32 s, char* text, std::size_t len) const override;
    void MapBlocks() override;
};
