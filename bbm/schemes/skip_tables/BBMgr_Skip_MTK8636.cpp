#include "bbm/schemes/skip_tables/BBMgr_Skip_MTK8636.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

BBM_REGISTER(290, "Skip MTK8636", BBMgr_Skip_MTK8636)

BBMgr_Skip_MTK8636::BBMgr_Skip_MTK8636(const SchemeArgs& args) : BBMgr_Skip(args), m_pbyBBTInfo(nullptr)
{
    dbgprintf("BBMgr_Skip_MTK8636: Ctor\n");
}

BBMgr_Skip_MTK8636::~BBMgr_Skip_MTK8636()
{
    dbgprintf("BBMgr_Skip_MTK8636: dtor\n");
    delete[] m_pbyBBTInfo;
    m_pbyBBTInfo = nullptr;
}

void BBMgr_Skip_MTK8636::Initialize()
{
    BadBlockMgr::Initialize();
    if (!m_pbyBBTInfo) {
        m_pbyBBTInfo = new (std::nothrow) u8[m_dev_blocks];
        if (!m_pbyBBTInfo)
            Raise(553, __LINE__, "Not Enough Available Memory.");
        std::memset(m_pbyBBTInfo, 0, m_dev_blocks);
    }
    dbgprintf("BBMARKPOS1 = 0x%d\n", int(MarkPos1()));
    dbgprintf("BBMARKPOS2 = 0x%d\n", int(MarkPos2()));
    if (m_dev_word_size != 1)
        Raise(553, __LINE__, "Current only support 8 bit device.");
    if (m_page_size != 2048 || m_spare_sz != 64)
        Raise(553, __LINE__, "Current only support 2048+64 8bit.");
}

int BBMgr_Skip_MTK8636::BB_InitialHandleBBMark()
{
    if (m_pbyBBTInfo)
        std::memset(m_pbyBBTInfo, 0, m_dev_blocks);
    return 1;
}

int BBMgr_Skip_MTK8636::BB_MarkQueryPage(int index, int, int& page, u16* cmp_data, u16* cmp_mask)
{
    page = index;
    for (u32 i = 0; i < m_page_sz; ++i)
        cmp_mask[i] = 0xFFFF;
    for (u32 pos : {MarkPos1(), MarkPos2()}) {
        cmp_data[pos] = 0x0000;
        cmp_mask[pos] = 0xFF00;
    }
    return 1;
}

BBMARK_RESULT BBMgr_Skip_MTK8636::BB_MarkAnalyzePageResult(int, int block, u16* result)
{
    const u16 active = ActiveDUTMaskGet() & 0xFF;
    // A result bit is clear where the socket's byte matched the mark 0x00.
    const u16 bad = static_cast<u16>(active & ~(result[MarkPos1()] & result[MarkPos2()]));
    if (bad && m_pbyBBTInfo && block >= 0 && u32(block) < m_dev_blocks)
        m_pbyBBTInfo[block] |= static_cast<u8>(bad);
    return 0;
}

bool BBMgr_Skip_MTK8636::BB_GetBadBlockInfo(u8* bb_bytes)
{
    if (m_pbyBBTInfo && bb_bytes)
        std::memcpy(bb_bytes, m_pbyBBTInfo, m_dev_blocks);
    return true;
}
