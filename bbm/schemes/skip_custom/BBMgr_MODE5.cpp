#include "bbm/schemes/skip_custom/BBMgr_MODE5.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(72, "Techsonic Mode5 style", BBMgr_MODE5)

namespace {
const ModeTableLayout kMode5 = {"NAND002GMODE5", 2, 20, true, "BBMgr_MODE5: dtor\n"};
}

const ModeTableLayout& BBMgr_MODE5::Layout() const
{
    return kMode5;
}

BBMgr_MODE5::~BBMgr_MODE5()
{
    dbgprintf("%s", kMode5.dtor_text);
}
