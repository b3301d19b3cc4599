#include "bbm/schemes/skip_custom/BBMgr_Skip_With_ReedSolomonECC.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(242, "Skip With ReedSolomonECC", BBMgr_Skip_With_ReedSolomonECC)

void BBMgr_Skip_With_ReedSolomonECC::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
}

int BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    dbgprintf("m_bSetBBTable = %d\n", 1);
    return result;
}

BBMgr_Skip_With_ReedSolomonECC::~BBMgr_Skip_With_ReedSolomonECC()
{
    dbgprintf("BBMgr_MTK6516: dtor\n");
}
