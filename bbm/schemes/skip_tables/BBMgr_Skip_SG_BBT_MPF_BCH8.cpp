/*
 * Skips bad blocks inside the partitions and does nothing else after the bad-block read.
 */
#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_BCH8.h"

#include <cstring>

#include "bbm/registry.h"

BBM_REGISTER(314, "Skip SG BBT MPF BCH8", BBMgr_Skip_SG_BBT_MPF_BCH8)

BBMgr_Skip_SG_BBT_MPF_BCH8::~BBMgr_Skip_SG_BBT_MPF_BCH8()
{
    DtorNote("BBMgr_Skip_SG_BBT_MPF_BCH8: dtor\n");
}

void BBMgr_Skip_SG_BBT_MPF_BCH8::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    // No ResetImages here: InitSteps ran without taking a work space to write to.
    m_scan.ForgetTables();
}

int BBMgr_Skip_SG_BBT_MPF_BCH8::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    MapPartitions();
    return 0;
}
