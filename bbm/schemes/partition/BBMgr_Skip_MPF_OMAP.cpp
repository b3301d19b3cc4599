#include "bbm/schemes/partition/BBMgr_Skip_MPF_OMAP.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_MPF_OMAP::~BBMgr_Skip_MPF_OMAP()
{
    dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n");
}

BBMgr_Skip_MPF_OMAP::u32 BBMgr_Skip_MPF_OMAP::MarkTableEntries()
{
    switch (m_page_size * m_dev_word_size) {
    case 512:
        return 16;
    case 2048:
        return 64;
    case 4096:
        return 224;
    default:
        Raise(ERR_SETUP, __LINE__, "Page Size is not supported");
    }
}

BBM_REGISTER(217, "Qualcomm Multiple Partition style", BBMgr_Skip_MPF_OMAP)
