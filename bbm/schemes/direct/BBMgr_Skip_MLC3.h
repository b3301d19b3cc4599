// "Skip bad blocks MLC3": the direct skip layout that leaves every page of
// all ones unprogrammed while programming, so that blank MLC pages stay
// erased; verify and read see every page.
#pragma once

#include "bbm/blank_page.h"
#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Skip_MLC3 : public BlankPageSkip<DirectSkip> {
public:
    using BlankPageSkip<DirectSkip>::BlankPageSkip;
    ~BBMgr_Skip_MLC3() override;
};
