#include "bbm/schemes/partition/BBMgr_SkipMPF_MLC.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC()
{
    dbgprintf("BBMgr_SkipMPF_MLC: dtor\n");
}

BBM_REGISTER(153, "Multiple Parition Skip for MLC", BBMgr_SkipMPF_MLC)
