// "UBIFS Multiple Partition Style".
#include "bbm/schemes/partition/BBMgr_UBIFS.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_UBIFSMPF::BBMgr_UBIFSMPF(const SchemeArgs& args) : UbiPartitionScheme(args) {}

BBMgr_UBIFSMPF::~BBMgr_UBIFSMPF()
{
    dbgprintf("BBMgr_UBIFSMPF: dtor\n");
}

BBM_REGISTER(282, "UBIFS Multiple Partition Style", BBMgr_UBIFSMPF)
