// "MTK File Trans format": the first generation of the MediaTek layout,
// the FDM 4.5 design without reserved-size partitions, FOTA pages and the
// version-2 spare code: four mandatory settings per partition, the code
// area skip-mapped from block 0, a 16-bit count on the list page.
#pragma once

#include "bbm/schemes/mediatek/BBMgr_MTK_FDM45.h"

class BBMgr_MTK : public BBMgr_MTK_FDM45 {
public:
    using BBMgr_MTK_FDM45::BBMgr_MTK_FDM45;
    ~BBMgr_MTK() override;

protected:
    void ReadPartitionSettings(Fdm45Partition (&parts)[kMaxParts]) override;
    void ReadFeatureSettings() override;
    void BuildPage(PageKind kind, u8* buf, int s, u32 block, u32 page, u32 arg, u32 arg2) override;
};
