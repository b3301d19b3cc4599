// "Harman Multiple Partition V2 style": the Harman layout where partitions 5
// and up end at a page count of their own: the pages of a partition's last
// data block beyond its valid page count are given to no socket when
// programming and verifying (read still handles them).
#pragma once

#include "bbm/schemes/partition/BBMgr_HarmanMPF.h"

class BBMgr_HarmanMPF_V2 : public HarmanMpfSkeleton {
public:
    explicit BBMgr_HarmanMPF_V2(const SchemeArgs& args);
    ~BBMgr_HarmanMPF_V2() override;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;

    u32 UsedPartCount() const { return m_dwUsedPartCnt; }

protected:
    void AfterPartitionSettings() override;

    u32 m_dwPartValidPageCnt[16];
    u32 m_dwUsedPartCnt;
    char m_szPartValidPageCntSF[16][40];
};
