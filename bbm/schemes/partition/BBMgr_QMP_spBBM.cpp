#include "bbm/schemes/partition/BBMgr_QMP_spBBM.h"

#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_QMP_spBBM::BBMgr_QMP_spBBM(const SchemeArgs& args)
    : BBMgr_QualcommMPF(args), m_BBTable(nullptr), m_wBBMPage(0), m_wBBMPages(2), m_wBBMOffset(0), m_wBBMBytes(0)
{
    dbgprintf("BBMgr_QMP_spBBM construct\n");
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM()
{
    dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
    delete[] m_BBTable;
    m_BBTable = nullptr;
}

void BBMgr_QMP_spBBM::Initialize()
{
    dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (!m_BBTable) {
        m_BBTable = new (std::nothrow) u8[m_dev_blocks];
        if (!m_BBTable)
            Raise(ERR_SETUP, __LINE__, "Not Enough Available Memory., NULL == m_BBTable\n");
        std::memset(m_BBTable, 0, m_dev_blocks);
    }

    // Each setting is taken only inside its limit; a later limit uses the
    // value already taken for an earlier setting.
    u32 v;
    m_wBBMPage = 0;
    if (m_api_p->SFValueGet("BBM location Page within Block", &v) && v < m_pages_per_blk)
        m_wBBMPage = static_cast<u16>(v);
    m_wBBMPages = 2;
    if (m_api_p->SFValueGet("BBM location Pages", &v) && v <= m_pages_per_blk - m_wBBMPage)
        m_wBBMPages = static_cast<u16>(v);
    // The default count must not reach past the block either.
    if (m_wBBMPages > m_pages_per_blk - m_wBBMPage)
        m_wBBMPages = static_cast<u16>(m_pages_per_blk - m_wBBMPage);
    m_wBBMOffset = 0;
    if (m_api_p->SFValueGet("BBM location in Main Area", &v) && v < m_mainarea_sz)
        m_wBBMOffset = static_cast<u16>(v);
    m_wBBMBytes = static_cast<u16>(m_dev_word_size);
    if (m_api_p->SFValueGet("BBM bytes in Main Area", &v) && v <= m_dev_word_size * (m_mainarea_sz - m_wBBMOffset))
        m_wBBMBytes = static_cast<u16>(v);

    Log("If use the BBM specified BBM detection, then:\n");
    Log("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n", m_wBBMOffset,
        m_wBBMBytes);
    Log("In page #%d to #%d, (0 based) of each block\n", m_wBBMPage, m_wBBMPage + m_wBBMPages - 1);
    Log("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark()
{
    std::memset(m_BBTable, 0, m_dev_blocks);
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int, int& page, u16* cmp_data, u16* cmp_mask)
{
    page = index + m_wBBMPage;
    if (m_dev_width != 8 && m_dev_width != 16)
        Raise(ERR_SETUP, __LINE__, "DEVICE WIDTH not supported!\n");
    // Expect all ones and ignore every bit of every cell of the page, main
    // and spare area alike, outside the mark.
    for (u32 k = 0; k < m_page_sz; ++k) {
        cmp_data[k] = 0xFFFF;
        cmp_mask[k] = 0xFFFF;
    }
    if (m_dev_width == 8) {
        for (u32 k = 0; k < m_wBBMBytes; ++k)
            cmp_mask[m_wBBMOffset + k] = 0xFF00;
    } else {
        for (u32 j = 0; j < m_wBBMBytes; j += 2)
            cmp_mask[m_wBBMOffset + j / 2] = j + 1 < m_wBBMBytes ? 0x0000 : 0xFF00;
    }
    return 1;
}

BBMARK_RESULT BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int block, u16* result)
{
    u16 bad = 0;
    if (m_dev_width == 8) {
        for (u32 k = 0; k < m_wBBMBytes; ++k)
            bad |= result[m_wBBMOffset + k];
    } else if (m_dev_width == 16) {
        for (u32 j = 0; j < m_wBBMBytes; j += 2)
            bad |= result[m_wBBMOffset + j / 2];
    } else {
        Raise(ERR_SETUP, __LINE__, "DEVICE WIDTH not supported!\n");
    }
    bad &= 0x0F;
    m_BBTable[block] |= static_cast<u8>(bad);
    return bad;
}

bool BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* bb_bytes)
{
    std::memcpy(bb_bytes, m_BBTable, m_dev_blocks);
    return true;
}

BBM_REGISTER(219, "QMP with Special BB Mark", BBMgr_QMP_spBBM)
