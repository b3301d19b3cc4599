// "EMP File System for SDKR2A": the direct skip layout for a file system
// whose two boot blocks (0 and 1) must be good; image pages are judged by
// spare words 0, 1 and 5.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_EMP_SDKR2A : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_EMP_SDKR2A() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
};
