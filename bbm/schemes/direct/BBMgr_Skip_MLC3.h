// "Skip bad blocks MLC3": the direct skip layout that leaves every page of
// all ones unprogrammed while programming, so that blank MLC pages stay
// erased; verify and read see every page.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Skip_MLC3 : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_Skip_MLC3() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_Skip_MLC3>(p); }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

protected:
};
