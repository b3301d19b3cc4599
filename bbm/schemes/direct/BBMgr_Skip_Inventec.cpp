/*
 * Fixes the required-good area in code, without reading a job setting.
 */
#include "bbm/schemes/direct/BBMgr_Skip_Inventec.h"

#include "bbm/registry.h"

void BBMgr_Skip_Inventec::ReadArea()
{
    m_dwReqGoodStart = 0;
    m_dwReqGoodBlocks = 10;
}

BBM_REGISTER(88, "Skip_Inventec", BBMgr_Skip_Inventec)
