/*
 * Reads the SMP partitions and disables only the blocks behind the data of the second and later
 * ones, then allocates the block maps.
 */
#include "bbm/schemes/skip_tables/BBMgr_SkipMPF_No_OMAP.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(149, "Skip with Partition style", BBMgr_SkipMPF_No_OMAP)

BBMgr_SkipMPF_No_OMAP::~BBMgr_SkipMPF_No_OMAP()
{
    DtorNote("BBMgr_SkipMPF_No_OMAP: dtor\n");
}

void BBMgr_SkipMPF_No_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    ReadSmpPartitions();
    DisableGaps(1);
    m_api_p->BlockEnableCommit();
    AllocMaps("No enough memory for m_dwBlockMap\n");
}
