#include "bbm/schemes/partition/BBMgr_HumaxHDRMPF.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_SOURCE_FILE(kSourceFile);

const char* BBMgr_HumaxHDRMPF::SrcFile() const
{
    return kSourceFile.text;
}

BBMgr_HumaxHDRMPF::~BBMgr_HumaxHDRMPF()
{
    dbgprintf("BBMgr_HumaxHDRMPF: dtor\n");
}

BBM_REGISTER(154, "Humax Multiple Partition style", BBMgr_HumaxHDRMPF)
