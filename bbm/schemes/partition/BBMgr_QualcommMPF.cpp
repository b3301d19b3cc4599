#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_QualcommMPF::~BBMgr_QualcommMPF()
{
    dbgprintf("BBMgr_QualcommMPF: dtor\n");
}

BBM_REGISTER(26, "Qualcomm Multiple Partition style", BBMgr_QualcommMPF)
