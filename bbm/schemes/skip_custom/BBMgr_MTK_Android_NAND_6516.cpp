#include "bbm/schemes/skip_custom/BBMgr_MTK_Android_NAND_6516.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(238, "MTK Android Nand Writer 6516", BBMgr_MTK6516)

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

std::uint32_t BBMgr_SkipPlusOne::NumBlocksProgGet()
{
    return BBMgr_Skip::NumBlocksProgGet() + 1;
}

void BBMgr_MTK6516::SwapBuff(std::uint8_t* buffer, std::uint32_t bytes)
{
    for (std::uint32_t i = 0; i < bytes; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

void BBMgr_MTK6516::Initialize()
{
    BadBlockMgr::Initialize();
    std::uint32_t pos = 24;
    if (!m_api_p->SFValueGet("BB: mark position", &pos) || pos == 0x0FFFFFFF)
        pos = 24;
    // The mark byte (main bytes + 2 x position) must lie inside the page.
    if (pos >= m_spare_sz_bytes / 2)
        Raise(553, __LINE__, "Parameter out of range: BB: mark position");
    m_dwMarkPos = pos;
    for (auto& buf : m_pListBuf) {
        if (!buf) {
            buf = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
            if (!buf)
                Raise(553, __LINE__, "Out of memory");
            std::memset(buf, 0, m_page_sz_bytes);
        }
    }
    if (!m_pMarkPage) {
        m_pMarkPage = new std::uint8_t[m_page_sz_bytes];
        m_pBlankPage = new std::uint8_t[m_page_sz_bytes];
    }
    std::memset(m_pBlankPage, 0xFF, m_page_sz_bytes);
    std::memset(m_pMarkPage, 0xFF, m_page_sz_bytes);
    std::memcpy(m_pMarkPage, MARK, sizeof MARK);
    m_pMarkPage[(m_mainarea_sz_bytes / 2 + m_dwMarkPos) * 2] = 0x00;
    if (m_dev_word_size == 2)
        SwapBuff(m_pMarkPage, sizeof MARK);

    m_wLastBlock = static_cast<std::uint16_t>(NumBlocksProgGet() - 1);
    m_api_p->BlockEnableSet(1, m_wLastBlock, 1);
    m_api_p->BlockEnableCommit();
    dbgprintf("BBMgr_MTK6516::Initialize\n");
}

void BBMgr_MTK6516::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start)
{
    if (logical == m_wLastBlock) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = m_dev_blocks - 1;
        return;
    }
    BBMgr_Skip::BlockNumTranslate(logical, phys, start);
}

int BBMgr_MTK6516::BadBlocksReadNotify()
{
    m_bSetBBTable = 0;
    int result = BadBlockMgr::BadBlocksReadNotify();
    // The product finds the re-mark block in the device's last block only:
    // a socket whose last block is bad cannot take the layout, and nothing
    // may be written there.
    std::uint8_t mask = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block == m_dev_blocks - 1) {
                char msg[80];
                std::snprintf(msg, sizeof msg, "Skt%d: last block %u is bad; the re-mark block must be good\n",
                              int(SocketNumChange(std::uint32_t(s) + 1)), unsigned(m_dev_blocks - 1));
                m_api_p->EvtLogPost(msg);
                mask |= static_cast<std::uint8_t>(1u << s);
                break;
            }
    if (mask && m_api_p->MisCompare(AlgorithmTypes::READ, mask, 0, 1) == 0)
        result = 1;
    dbgprintf("MARK = %s\n", MARK);
    m_bSetBBTable = 1;
    dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable);
    return result;
}

void BBMgr_MTK6516::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (block != m_wLastBlock)
        return;
    const std::uint32_t P = m_pages_per_blk;
    if (page == P - 1) {
        // The list page once the sockets' bad blocks are known; the image's
        // page until then.
        if (m_bSetBBTable != 1)
            return;
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::uint8_t* p = m_pListBuf[s];
            std::memset(p, 0, m_page_sz_bytes);
            for (std::uint32_t i = 0; i < m_bad_blk_num[s] && 4 * i + 4 <= m_page_sz_bytes; ++i) {
                const std::uint32_t b = m_bad_blk_list[s][i].bad_block;
                p[4 * i] = static_cast<std::uint8_t>(b >> 24);
                p[4 * i + 1] = static_cast<std::uint8_t>(b >> 16);
                p[4 * i + 2] = static_cast<std::uint8_t>(b >> 8);
                p[4 * i + 3] = static_cast<std::uint8_t>(b);
            }
            data[s] = p;
        }
        return;
    }
    std::uint8_t* page_data = m_pBlankPage;
    if (page == 0 || page == 1 || page == P - 4 || page == P - 2)
        page_data = m_pMarkPage;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = page_data;
}

BBMgr_MTK6516::~BBMgr_MTK6516()
{
    for (auto& buf : m_pListBuf) {
        if (buf)
            m_api_p->MemFree(buf);
        buf = nullptr;
    }
    delete[] m_pMarkPage;
    delete[] m_pBlankPage;
    dbgprintf("BBMgr_MTK6516: dtor\n");
}
