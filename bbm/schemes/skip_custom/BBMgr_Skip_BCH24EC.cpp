#include "bbm/schemes/skip_custom/BBMgr_Skip_BCH24EC.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(251, "Skip BCH24-EC", BBMgr_Skip_BCH24EC)

BBMgr_Skip_BCH24EC::~BBMgr_Skip_BCH24EC()
{
    dbgprintf("BBMgr_Skip_BCH24EC: dtor\n");
}
