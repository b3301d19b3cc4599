/*
 * Adds only the registration and the destructor's note; set-up, search and table building run in
 * inherited code.
 */
#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_V2_2PBBT.h"

#include "bbm/registry.h"

BBM_REGISTER(303, "Skip SG BBT MPF V2 2PBBT", BBMgr_Skip_SG_BBT_MPF_V2_2PBBT)

BBMgr_Skip_SG_BBT_MPF_V2_2PBBT::~BBMgr_Skip_SG_BBT_MPF_V2_2PBBT()
{
    DtorNote("BBMgr_Skip_SG_BBT_MPF_V2_2PBBT: dtor\n");
}
