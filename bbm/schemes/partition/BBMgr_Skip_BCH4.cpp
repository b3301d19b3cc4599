#include "bbm/schemes/partition/BBMgr_Skip_BCH4.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_BCH4::~BBMgr_Skip_BCH4()
{
    dbgprintf("BBMgr_Skip_BCH4: dtor\n");
}

BBM_REGISTER(311, "Skip BCH4", BBMgr_Skip_BCH4)
