#include "bbm/schemes/reserved_area/BBMgr_FS.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(11, "File System style", BBMgrFS)

BBMgrFS::~BBMgrFS()
{
    dbgprintf("BBMgrFS: dtor\n");
    for (int s = 0; s < 4; ++s) {
        if (m_pFSMap[s])
            m_api_p->MemFree(m_pFSMap[s]);
        if (m_pMapPage0[s])
            m_api_p->MemFree(m_pMapPage0[s]);
        m_pFSMap[s] = m_pMapPage0[s] = nullptr;
    }
}

void BBMgrFS::Initialize()
{
    m_api_p->EvtLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    BadBlockMgr::Initialize();
    AllocateMapPages();
    // The map lives in block 0, which must be good.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (int s = 0; s < 4; ++s)
        m_bad_blk_num[s] = 0;
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    PostAreas();
    CheckAreas();
    PostUserDataSize();
}

// Each socket's map page and its page 0.
void BBMgrFS::AllocateMapPages()
{
    for (int s = 0; s < 4; ++s) {
        if (!m_pFSMap[s]) {
            m_pFSMap[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(PageBytes()));
            if (!m_pFSMap[s])
                Raise(553, __LINE__, "Allocation of FS map Failed.");
            std::memset(m_pFSMap[s], 0xFF, PageBytes());
        }
        if (!m_pMapPage0[s]) {
            m_pMapPage0[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(PageBytes()));
            if (!m_pMapPage0[s])
                Raise(553, __LINE__, "Allocation of FS map page 0 Failed.");
        }
    }
}

void BBMgrFS::PostAreas()
{
    char line[96];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", unsigned(m_usRBAStartNo),
                  unsigned(m_usRBABlkAmount));
    m_api_p->EvtLogPost(line);
    m_api_p->EvtLogPost("m_usUBAStartNo=0");
}

void BBMgrFS::CheckAreas() const
{
    if (m_dev_blocks < m_img_blocks)
        Raise(553, __LINE__, "Image blks exceed device blks");
    if (m_dev_blocks == 0)
        Raise(553, __LINE__, "UBA area exceeds device size.");
    if (m_usRBABlkAmount > m_dev_blocks ||
        std::uint64_t(m_dev_blocks) < std::uint64_t(m_usRBAStartNo) + m_usRBABlkAmount)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    if (m_usRBAStartNo == 0)
        Raise(553, __LINE__, "UBA start block is in RBA area.");
    // Every pair of a socket must fit the map page.
    if (8 + 4 * std::uint64_t(m_blk_bad_max) > PageBytes())
        Raise(553, __LINE__, "Too many bad blocks allowed for the FS map page.");
}

// The user data the blocks below the reserved area hold, pages with their
// spare areas.
void BBMgrFS::PostUserDataSize()
{
    const std::uint64_t user = std::uint64_t(PageBytes()) * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
    char line[96];
    std::snprintf(line, sizeof line, "Max user data size = %llu bytes", (unsigned long long)user);
    m_api_p->EvtLogPost(line);
    UserDataSizeCheck(user > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(user));
}

int BBMgrFS::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0)
        return result;
    return BMPBufferGenerate();
}

int BBMgrFS::BMPBufferGenerate()
{
    int result = 0;
    const bool high_first = m_dev_word_size == 2 && m_api_p->ParamGet(8) == 0;
    for (int s = 0; s < 4; ++s) {
        BB_LIST_ENTRY* list = m_bad_blk_list[s];
        const std::uint32_t n = m_bad_blk_num[s];
        char line[112];
        for (std::uint32_t e = 0; e < n; ++e)
            list[e].repl_block = 0;
        std::memset(m_pFSMap[s] + 8, 0xFF, PageBytes() - 8);
        if (n > m_blk_bad_max) {
            std::snprintf(line, sizeof line,
                          "Reserved block array too small, too many bad blocks, need:%u blocks on DUT%d \n",
                          unsigned(n), s + 1);
            m_api_p->EvtLogPost(line);
            if (m_api_p->MisCompare(AlgorithmTypes::DEV_OP_E(6), std::uint8_t(1u << s), 0, 1) == 0)
                result = 1;
            continue;
        }
        for (std::uint32_t e = 0; e < n; ++e)
            if (list[e].bad_block == 0) {
                std::snprintf(line, sizeof line, "Block 0 for map table is bad on DUT%d.", s + 1);
                m_api_p->EvtLogPost(line);
                if (m_api_p->MisCompare(AlgorithmTypes::DEV_OP_E(6), std::uint8_t(1u << s), 0, 0) == 0)
                    result = 1;
                break;
            }
        std::uint16_t u = 0;
        bool past_end = false;
        for (std::uint32_t e = 0; e < n; ++e) {
            std::uint32_t c = m_usRBAStartNo + e + u;
            for (std::uint32_t i = 0; i < n; ++i)
                if (list[i].bad_block == c) {
                    ++c;
                    ++u;
                }
            if (c >= m_dev_blocks) {
                past_end = true;
                break;
            }
            list[e].repl_block = c;
        }
        if (past_end) {
            // More bad blocks than good reserved blocks: the replacements
            // would leave the device.
            std::snprintf(line, sizeof line,
                          "Reserved block array too small, too many bad blocks, need:%u blocks on DUT%d \n",
                          unsigned(n), s + 1);
            m_api_p->EvtLogPost(line);
            if (m_api_p->MisCompare(AlgorithmTypes::DEV_OP_E(6), std::uint8_t(1u << s), 0, 1) == 0)
                result = 1;
        }
        std::uint8_t* out = m_pFSMap[s] + 8;
        for (std::uint32_t e = 0; e < n && list[e].repl_block; ++e, out += 4) {
            if (high_first) {
                codes::Store16BE(out, std::uint16_t(list[e].bad_block));
                codes::Store16BE(out + 2, std::uint16_t(list[e].repl_block));
            } else {
                codes::Store16LE(out, std::uint16_t(list[e].bad_block));
                codes::Store16LE(out + 2, std::uint16_t(list[e].repl_block));
            }
        }
    }
    return result;
}

void BBMgrFS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < 4; ++s) {
        phys[s] = logical;
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block == logical && m_bad_blk_list[s][i].repl_block)
                phys[s] = m_bad_blk_list[s][i].repl_block;
    }
}

std::uint32_t BBMgrFS::NumBlocksProgGet()
{
    const std::uint32_t user = m_dev_blocks - m_usRBABlkAmount;
    return user < m_img_blocks ? user : m_img_blocks;
}

void BBMgrFS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                          ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (block != 0 || page != 0)
        return;
    for (int s = 0; s < 4; ++s) {
        std::memcpy(m_pMapPage0[s], data[s], 8);
        std::memcpy(m_pMapPage0[s] + 8, m_pFSMap[s] + 8, PageBytes() - 8);
        data[s] = m_pMapPage0[s];
    }
    mode = DATA_MODE_PER_DUT;
}
