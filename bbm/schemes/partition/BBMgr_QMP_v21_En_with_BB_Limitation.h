// "QMP v21 En with BB Limitation": the v2.1 partitions, and up to 16 block
// areas of their own, each with a largest number of bad blocks a socket may
// have in it.  Area a (settings numbered a + 1) is checked together with
// partition a.
#pragma once

#include "bbm/schemes/partition/qmp_v21_kit.h"

class BBMgr_QMP_v21_En_with_BB_Limitation : public QmpV21Skeleton {
public:
    explicit BBMgr_QMP_v21_En_with_BB_Limitation(const SchemeArgs& args);
    ~BBMgr_QMP_v21_En_with_BB_Limitation() override;

    u32 AreaBadBlocks(u32 s, u32 a) const { return m_dwBBLBadBlks[s][a]; }

protected:
    void BeforePartitionSettings() override;
    void MapSocket(u32 s) override;

    u32 m_dwBBLStart[16];
    u32 m_dwBBLEnd[16];
    u32 m_dwBBLMaxBB[16];
    u32 m_dwBBLBadBlks[4][16];
    const char* m_szBBLStartSF[16];
    const char* m_szBBLEndSF[16];
    const char* m_szBBLMaxBBSF[16];
};
