// "RBALGE22": the RBALGE25 layout for the larger device of the product:
// table area 3952..3967, RBA from 3968.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE25.h"

class BBMgrRBALGE22 : public BBMgrRBALGE25 {
public:
    using BBMgrRBALGE25::BBMgrRBALGE25;

protected:
    void SetConstants() override;
    const char* DtorText() const override { return "BBMgrRBALGE22: dtor\n"; }
};
