// "NComputing L300 0.4": the v2.1 partitions for the L300 terminal.  The
// first partition holds the boot code at fixed places: every block stays
// where the image puts it, so a socket whose block is bad there cannot hold
// the image and fails, naming the block.  The other partitions skip bad
// blocks; block 7 must be good.
#pragma once

#include "bbm/schemes/partition/qmp_v21_kit.h"

class BBMgr_NC_L300_04 : public QmpV21Skeleton {
public:
    using QmpV21Skeleton::QmpV21Skeleton;
    ~BBMgr_NC_L300_04() override;

protected:
    bool MarkPositionInWords() const override { return true; }
    void MapSocket(u32 s) override;
};
