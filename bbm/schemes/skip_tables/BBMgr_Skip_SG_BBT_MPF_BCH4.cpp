/*
 * Maps the partitions and builds the table images after the bad-block read, without adding the BCH
 * codes, since PageDataGet never serves those images.
 */
#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_BCH4.h"

#include "bbm/registry.h"

BBM_REGISTER(309, "Skip SG BBT MPF BCH4", BBMgr_Skip_SG_BBT_MPF_BCH4)

BBMgr_Skip_SG_BBT_MPF_BCH4::~BBMgr_Skip_SG_BBT_MPF_BCH4()
{
    DtorNote("BBMgr_Skip_SG_BBT_MPF_BCH4: dtor\n");
}

int BBMgr_Skip_SG_BBT_MPF_BCH4::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    BuildMapsAndTables();
    return 0;
}
