#include "bbm/schemes/partition/BBMgr_Skip_With_3ByteSAMECC.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_With_3ByteSAMECC::~BBMgr_Skip_With_3ByteSAMECC()
{
    dbgprintf("BBMgr_Skip_With_3ByteSAMECC: dtor\n");
}

BBM_REGISTER(295, "Skip With 3ByteSAMECC", BBMgr_Skip_With_3ByteSAMECC)
