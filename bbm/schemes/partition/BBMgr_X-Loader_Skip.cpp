#include "bbm/registry.h"
#include "bbm/schemes/partition/BBMgr_GenericMPF.h"
#include "platform/dbgcon.h"

BBMgr_XLoader_Skip::~BBMgr_XLoader_Skip()
{
    dbgprintf("BBMgr_XLoader_Skip: dtor\n");
}

BBM_REGISTER(114, "X-Loader Skip", BBMgr_XLoader_Skip)
