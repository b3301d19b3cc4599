// "EMP File System for SDKR2A": the direct skip layout for a file system
// whose two boot blocks (0 and 1) must be good; image pages are judged by
// spare words 0, 1 and 5.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_EMP_SDKR2A : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_EMP_SDKR2A() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_EMP_SDKR2A>(p); }

    void Initialize() override;
    int BadBlocksReadNotify() override;

protected:
};
