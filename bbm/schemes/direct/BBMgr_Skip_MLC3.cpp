/*
 * Registers the scheme, whose blank-page handling comes from the BlankPageSkip base.
 */
#include "bbm/schemes/direct/BBMgr_Skip_MLC3.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3()
{
    dbgprintf("BBMgr_Skip_MLC3: dtor\n");
}

BBM_REGISTER(139, "Skip bad blocks MLC3", BBMgr_Skip_MLC3)
