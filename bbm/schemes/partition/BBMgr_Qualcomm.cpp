#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(6, "Qualcomm MSM6100 style", BBMgr_Qualcomm)

BBMgr_Qualcomm::~BBMgr_Qualcomm()
{
    dbgprintf("BBMgr_Qualcomm: dtor\n");
}

void BBMgr_Qualcomm::NewImageDataNotify() {}
