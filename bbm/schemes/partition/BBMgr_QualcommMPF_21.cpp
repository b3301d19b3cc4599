#include "bbm/schemes/partition/BBMgr_QualcommMPF_21.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(115, "Qualcomm Multiple Partition v2.1", BBMgr_QualcommMPF_21)

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21()
{
    dbgprintf("BBMgr_QualcommMPF_21: dtor\n");
}
