#include "bbm/schemes/partition/BBMgr_HarmanMPF_V2.h"

#include <cstdio>

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_HarmanMPF_V2::BBMgr_HarmanMPF_V2(const SchemeArgs& args)
    : HarmanMpfSkeleton(args), m_dwPartValidPageCnt{}, m_dwUsedPartCnt(0), m_szPartValidPageCntSF{}
{}

BBMgr_HarmanMPF_V2::~BBMgr_HarmanMPF_V2()
{
    dbgprintf("BBMgr_HarmanMPF_V2: dtor\n");
}

void BBMgr_HarmanMPF_V2::AfterPartitionSettings()
{
    // Leading used partitions: counting stops at the first unused one.
    m_dwUsedPartCnt = 0;
    if (IsPartitionUsed(0)) {
        m_dwUsedPartCnt = 1;
        while (m_dwUsedPartCnt < kParts && IsPartitionUsed(m_dwUsedPartCnt))
            ++m_dwUsedPartCnt;
    }
    for (u32 i = 4; i < m_dwUsedPartCnt; ++i) {
        std::snprintf(m_szPartValidPageCntSF[i], sizeof m_szPartValidPageCntSF[i], "QMP Partition %u validpagecnt",
                      static_cast<unsigned>(i + 1));
        SFValueGetPrivate(m_szPartValidPageCntSF[i], &m_dwPartValidPageCnt[i], __LINE__, m_src_file);
    }
}

void BBMgr_HarmanMPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    for (u32 i = 4; i < m_dwUsedPartCnt; ++i) {
        const u32 last = m_dwPartStart[i] + m_dwPartLength[i] - 1;
        const u32 r = m_dwPartValidPageCnt[i] - (m_dwPartLength[i] - 1) * m_pages_per_blk;
        if (block == last && r < page && page < m_pages_per_blk) {
            data[0] = data[1] = data[2] = data[3] = nullptr;
            return;
        }
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

void BBMgr_HarmanMPF_V2::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window)
{
    BadBlockMgr::PageDataGetRead(block, page, data, window);
}

BBM_REGISTER(221, "Harman Multiple Partition V2 style", BBMgr_HarmanMPF_V2)
