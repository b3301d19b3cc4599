// "SKIP OMAP4FX7500": block 0 pinned as for the image-ECC check scheme, a
// bad block 0 refused as by the plain skip scheme.
#pragma once

#include "bbm/schemes/skip_custom/BBMgr_Skip_with_Check_image_ECC.h"

class BBMgr_SKIP_OMAP4FX7500 : public BBMgr_SkipPinnedBlock0 {
public:
    using BBMgr_SkipPinnedBlock0::BBMgr_SkipPinnedBlock0;
    ~BBMgr_SKIP_OMAP4FX7500() override;
};
