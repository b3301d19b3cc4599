#include "bbm/schemes/skip_custom/BBMgr_Skip_BBT.h"

#include <algorithm>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(247, "Skip BBT", BBMgr_Skip_BBT)

void BBMgr_Skip_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_dwDataBlocks = m_dev_blocks - m_blk_bad_max;
    std::uint32_t end = m_dev_blocks;
    m_api_p->SFValueGet("Special partition end block", &end);
    m_wEndBlock = static_cast<std::uint16_t>(end);
    for (std::uint32_t b = m_wEndBlock; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableSet(1, 0, 1);
    m_api_p->BlockEnableCommit();

    const std::uint32_t table_bytes = 2 * m_dwDataBlocks + 2;
    const std::uint32_t page_bytes = m_dev_page_sz_bytes + 100;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pBlockTable[s]) {
            m_pBlockTable[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(table_bytes));
            m_pPageBuf[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(page_bytes));
            if (!m_pBlockTable[s] || !m_pPageBuf[s])
                Raise(553, __LINE__, "Out of memory");
        }
        std::memset(m_pBlockTable[s], 0xFF, table_bytes);
        std::memset(m_pPageBuf[s], 0xFF, page_bytes);
    }
}

int BBMgr_Skip_BBT::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    for (std::uint32_t i = 0; i < m_dwDataBlocks; ++i) {
        std::uint32_t phys[4] = {};
        BBMgr_Skip::BlockNumTranslate(i, phys);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_pBlockTable[s][2 * i] = static_cast<std::uint8_t>(phys[s] >> 8);
            m_pBlockTable[s][2 * i + 1] = static_cast<std::uint8_t>(phys[s]);
        }
    }
    return result;
}

void BBMgr_Skip_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                 ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (block != 0)
        return;
    // Page p holds entries p x W .. p x W + W - 1.  The table ends n
    // entries short of the data blocks on a socket with n bad blocks: the
    // last n logical blocks of the table have no room on that socket.
    mode = DATA_MODE_PER_DUT;
    const std::uint32_t per_page = m_mainarea_sz_bytes / 2;
    const std::uint64_t first = std::uint64_t(page) * per_page;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* p = m_pPageBuf[s];
        std::memset(p, 0xFF, m_dev_page_sz_bytes);
        const std::uint32_t n = std::min(m_bad_blk_num[s], m_dwDataBlocks);
        const std::uint64_t end = std::min<std::uint64_t>(first + per_page, m_dwDataBlocks - n);
        if (end > first)
            std::memcpy(p, m_pBlockTable[s] + 2 * first, 2 * (end - first));
        data[s] = p;
    }
}

BBMgr_Skip_BBT::~BBMgr_Skip_BBT()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pBlockTable[s])
            m_api_p->MemFree(m_pBlockTable[s]);
        if (m_pPageBuf[s])
            m_api_p->MemFree(m_pPageBuf[s]);
        m_pBlockTable[s] = m_pPageBuf[s] = nullptr;
    }
    dbgprintf("BBMgr_Skip: dtor\n");
}
