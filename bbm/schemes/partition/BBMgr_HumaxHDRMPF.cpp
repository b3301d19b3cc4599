#include "bbm/schemes/partition/BBMgr_HumaxHDRMPF.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_HumaxHDRMPF::~BBMgr_HumaxHDRMPF()
{
    dbgprintf("BBMgr_HumaxHDRMPF: dtor\n");
}

BBM_REGISTER(154, "Humax Multiple Partition style", BBMgr_HumaxHDRMPF)
