// "QMP with BRCM ECC": the Qualcomm multiple-partition layout with its own
// trace lines; no code is computed.
#pragma once

#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_BRCM_ECC(const SchemeArgs& args);
    ~BBMgr_QMP_BRCM_ECC() override;

    void Initialize() override;
};
