#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

#include <cstdint>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_GenericMPF::~BBMgr_GenericMPF()
{
    dbgprintf("BBMgr_GenericMPF: dtor\n");
}

void BBMgr_GenericMPF::ReadPartitionSettings()
{
    Log("Generic Multiple Partition was built on %s %s", __DATE__, __TIME__);
    MpfSkeleton16::ReadPartitionSettings();
}

void BBMgr_GenericMPF::ProgramDisablePass()
{
    for (u32 b = 0; b < m_dev_blocks; ++b)
        DisableProgram(b);
    for (u32 i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        const u32 start = m_dwPartStart[i];
        const u32 data_end = start + m_dwPartLength[i];
        if (static_cast<std::int32_t>(start) < 0 || start > m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition Start Address is invalid value.");
        if (static_cast<std::int32_t>(data_end) < 0 || data_end > m_dev_blocks || data_end < start)
            Raise(ERR_SETUP, __LINE__, "Partition Length is invalid value.");
        for (u32 b = start; b < data_end; ++b)
            m_api_p->BlockEnableSet(1, b, 1);
    }
    m_api_p->BlockEnableCommit();
}

void BBMgr_GenericMPF::BuildMarkTable()
{
    BuildFixedMarkTable(mpf::kWords0And5Record);
}

BBM_REGISTER(116, "Generic Multiple Partition", BBMgr_GenericMPF)
