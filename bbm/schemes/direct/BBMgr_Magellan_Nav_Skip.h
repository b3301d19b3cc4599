// "Magellan Navigation large blocks": the direct skip layout whose image
// pages are judged by spare bytes 0 and 5 (8-bit devices only).
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Magellan_Nav_Skip : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_Magellan_Nav_Skip() override;

    void Initialize() override;
};
