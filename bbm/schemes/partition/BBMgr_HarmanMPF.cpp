#include "bbm/schemes/partition/BBMgr_HarmanMPF.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_HarmanMPF::~BBMgr_HarmanMPF()
{
    dbgprintf("BBMgr_HarmanMPF: dtor\n");
}

BBM_REGISTER(190, "Harman Multiple Partition style", BBMgr_HarmanMPF)
