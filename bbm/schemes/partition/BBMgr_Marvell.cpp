#include "bbm/schemes/partition/BBMgr_Marvell.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Marvell::~BBMgr_Marvell()
{
    dbgprintf("BBMgr_Marvell: dtor\n");
}

void BBMgr_Marvell::BuildMarkTable()
{
    BuildFixedMarkTable(mpf::kWords0And5Record);
}

BBM_REGISTER(105, "Marvell File System", BBMgr_Marvell)
