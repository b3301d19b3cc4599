// "Qualcomm MSM6100 style": the skip layout; base of the multiple-partition
// schemes.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};
