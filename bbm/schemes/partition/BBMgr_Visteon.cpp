#include "bbm/schemes/partition/BBMgr_Visteon.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_SOURCE_FILE(kSourceFile);

const char* BBMgr_Visteon::SrcFile() const
{
    return kSourceFile.text;
}

BBMgr_Visteon::~BBMgr_Visteon()
{
    dbgprintf("BBMgr_Visteon: dtor\n");
}

BBM_REGISTER(265, "BBM_Visteon", BBMgr_Visteon)
