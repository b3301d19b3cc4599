#include "bbm/schemes/partition/BBMgr_Visteon.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Visteon::~BBMgr_Visteon()
{
    dbgprintf("BBMgr_Visteon: dtor\n");
}

BBM_REGISTER(265, "BBM_Visteon", BBMgr_Visteon)
