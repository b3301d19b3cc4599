#include "bbm/schemes/partition/BBMgr_QMP_v21_En_with_BB_Limitation.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(298, "QMP v21 En with BB Limitation", BBMgr_QMP_v21_En_with_BB_Limitation)

namespace {

#define BBL_NAMES(n)                                                                                                   \
    {                                                                                                                  \
        "BBL Partition " #n " Start", "BBL Partition " #n " End", "BBL Partition " #n " Maximum Num of BB Allowed"     \
    }
const char* const kAreaNames[16][3] = {BBL_NAMES(1),  BBL_NAMES(2),  BBL_NAMES(3),  BBL_NAMES(4),
                                       BBL_NAMES(5),  BBL_NAMES(6),  BBL_NAMES(7),  BBL_NAMES(8),
                                       BBL_NAMES(9),  BBL_NAMES(10), BBL_NAMES(11), BBL_NAMES(12),
                                       BBL_NAMES(13), BBL_NAMES(14), BBL_NAMES(15), BBL_NAMES(16)};
#undef BBL_NAMES

}  // namespace

BBMgr_QMP_v21_En_with_BB_Limitation::BBMgr_QMP_v21_En_with_BB_Limitation(const SchemeArgs& args)
    : QmpV21Skeleton(args), m_dwBBLBadBlks{}, m_szBBLStartSF{}, m_szBBLEndSF{}, m_szBBLMaxBBSF{}
{
    for (u32 a = 0; a < 16; ++a)
        m_dwBBLStart[a] = m_dwBBLEnd[a] = m_dwBBLMaxBB[a] = kUnused;
}

BBMgr_QMP_v21_En_with_BB_Limitation::~BBMgr_QMP_v21_En_with_BB_Limitation()
{
    dbgprintf("BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n");
}

void BBMgr_QMP_v21_En_with_BB_Limitation::BeforePartitionSettings()
{
    for (u32 a = 0; a < 16; ++a) {
        m_szBBLStartSF[a] = kAreaNames[a][0];
        m_szBBLEndSF[a] = kAreaNames[a][1];
        m_szBBLMaxBBSF[a] = kAreaNames[a][2];
    }
    for (u32 a = 0; a < 16; ++a) {
        m_dwBBLStart[a] = m_dwBBLEnd[a] = m_dwBBLMaxBB[a] = kUnused;
        m_api_p->SFValueGet(m_szBBLStartSF[a], &m_dwBBLStart[a]);
        m_api_p->SFValueGet(m_szBBLEndSF[a], &m_dwBBLEnd[a]);
        m_api_p->SFValueGet(m_szBBLMaxBBSF[a], &m_dwBBLMaxBB[a]);
        if (m_dwBBLEnd[a] != kUnused && m_dwBBLEnd[a] > m_dev_blocks)
            Raise(553, __LINE__, "BBL Partition End Address exceeds device size.");
    }
}

void BBMgr_QMP_v21_En_with_BB_Limitation::MapSocket(u32 s)
{
    for (u32 i = 0; i < m_num_partitions; ++i)
        m_dwPartBadBlks[s][i] = 0;
    for (u32 a = 0; a < 16; ++a)
        m_dwBBLBadBlks[s][a] = 0;
    for (u32 i = 0; i < m_num_partitions; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        m_dwPartBadBlks[s][i] = CountBad(s, m_dwPartStart[i], m_dwPartEnd[i]);
        if (i < 16) {
            m_dwBBLBadBlks[s][i] = CountBad(s, m_dwBBLStart[i], m_dwBBLEnd[i]);
            if (m_dwBBLBadBlks[s][i] > m_dwBBLMaxBB[i]) {
                Log("Actual numbers of BB are over max number of BB allowed in the Special Area  "
                    "%d on DUT%d \n",
                    int(i + 1), int(SocketNumChange(s + 1)));
                ReportSocket(s);
            }
        }
        if (static_cast<std::int32_t>(m_dwPartBadBlks[s][i]) >
            static_cast<std::int32_t>(m_dwPartSize[i] - m_dwPartLength[i]))
            ReportOverflow(i, s);
        AssertPartition(i);
        SkipMap(s, i, false);
    }
}
