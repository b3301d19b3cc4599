#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE22.h"

#include "bbm/registry.h"

BBM_REGISTER(280, "RBALGE22", BBMgrRBALGE22)

void BBMgrRBALGE22::SetConstants()
{
    m_usRBAStart = 3968;
    m_usRBABlkAmount = m_dev_blocks - 3968;
    m_usUBAStartNo = 0;
    m_dwUserBlocks = 3952;
    m_dwBBTBlock = 3952;
    m_dwBBTDupBlock = 3953;
}
