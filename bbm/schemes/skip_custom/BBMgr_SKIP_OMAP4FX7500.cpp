#include "bbm/schemes/skip_custom/BBMgr_SKIP_OMAP4FX7500.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(228, "SKIP OMAP4FX7500", BBMgr_SKIP_OMAP4FX7500)

BBMgr_SKIP_OMAP4FX7500::~BBMgr_SKIP_OMAP4FX7500()
{
    dbgprintf("BBMgr_SKIP_OMAP4FX7500: dtor\n");
}
