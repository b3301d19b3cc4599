#include "bbm/schemes/partition_bbt/BBMgr_MPF_IECC.h"

#include "bbm/registry.h"

BBM_REGISTER(257, "MPF IECC", BBMgr_MPF_IECC)

BBMgr_MPF_IECC::~BBMgr_MPF_IECC() = default;

void BBMgr_MPF_IECC::Initialize()
{
    m_dwDbgLevel = 1;
    Optional("Debug Messages in Eventlog", &m_dwDbgLevel);
    // Without the setting the on-chip ECC is expected nowhere: every block
    // is written as the image holds it.
    m_dwIntECCStartBlock = 0xFFFFFFFFu;
    Optional("Internal ECC Starting Block #", &m_dwIntECCStartBlock);
    Log("BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", "Mar 12 2015", "17:35:50",
        static_cast<int>(m_dwIntECCStartBlock), static_cast<int>(m_dwDbgLevel));
    BadBlockMgr::Initialize();
    TakePageBuffers();
    SetUpPartitions();
}

int BBMgr_MPF_IECC::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    MapPartitions();
    PrintPartitionTables();
    for (int d = 3; d >= 0; --d)
        PrintMappedBlocks(d, kUnmovedAsMapped);
    return 0;
}

int BBMgr_MPF_IECC::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index > 3)
        return 0;
    block = static_cast<int>(m_dev_blocks) - 4 + index;
    page = 0;
    return 1;
}

std::uint8_t BBMgr_MPF_IECC::QueryExpOnChipECCState(int block)
{
    return static_cast<u32>(block) < m_dwIntECCStartBlock ? 0 : 15;
}
