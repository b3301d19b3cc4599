#include "bbm/schemes/partition/BBMgr_QMPBRCMECC.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_QMP_BRCM_ECC::BBMgr_QMP_BRCM_ECC(const SchemeArgs& args) : BBMgr_QualcommMPF(args)
{
    dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
}

BBMgr_QMP_BRCM_ECC::~BBMgr_QMP_BRCM_ECC()
{
    dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n");
}

void BBMgr_QMP_BRCM_ECC::Initialize()
{
    dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
}

BBM_REGISTER(231, "QMP with BRCM ECC", BBMgr_QMP_BRCM_ECC)
