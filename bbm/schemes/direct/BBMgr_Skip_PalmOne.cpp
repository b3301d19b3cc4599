#include "bbm/schemes/direct/BBMgr_Skip_PalmOne.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/crc.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
// Bad-block mark offset of the pages that are not 2048 bytes.
constexpr std::uint32_t kSmallPageMark = 5;
}  // namespace

BBMgr_Skip_PalmOne::BBMgr_Skip_PalmOne(const SchemeArgs& args) : DirectSkip(args)
{
    // The algorithm asks for the mark offset before Initialize.
    m_bbmark_offset = m_page_size == 2048 ? 0 : kSmallPageMark;
}

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pPageBuf[s])
            m_api_p->MemFree(m_pPageBuf[s]);
        if (m_pBadList[s])
            m_api_p->MemFree(m_pBadList[s]);
    }
    dbgprintf("BBMgr_Skip_PalmOne: dtor\n");
}

BBMgr_Skip_PalmOne::u32 BBMgr_Skip_PalmOne::PageBytes() const
{
    // The list covers main + spare counted in bus words; on a 16-bit
    // device the buffer still spans the whole page handed to the device.
    return std::max(m_page_size + m_spare_sz, m_page_sz_bytes);
}

void BBMgr_Skip_PalmOne::Initialize()
{
    m_dwMagicHead = 0xCEFAADBA;
    m_dwMagicTail = 0xAFDEFECA;
    // The list page holds the head, the count, one word per listed block
    // (at most the list's capacity) and the tail; the CRC needs 5 spare bytes.
    if (std::uint64_t(m_blk_bad_max + 1) * 4 + 12 > m_page_size || m_spare_sz < 5)
        Raise(553, __LINE__, "The bad block list does not fit into the list page");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_dwBadCount[s] = 0;
        if (!m_pPageBuf[s])
            m_pPageBuf[s] = static_cast<u8*>(m_api_p->MemAlloc(PageBytes()));
        if (!m_pBadList[s])
            m_pBadList[s] = static_cast<u32*>(m_api_p->MemAlloc(std::max(2 * m_dev_blocks, 4 * (m_blk_bad_max + 1))));
        if (!m_pPageBuf[s] || !m_pBadList[s])
            Raise(553, __LINE__, "Unable to allocate the bad block list page");
        std::memset(m_pPageBuf[s], 0xFF, PageBytes());
        std::memset(m_pBadList[s], 0xFF, std::max(2 * m_dev_blocks, 4 * (m_blk_bad_max + 1)));
    }
    m_bbmark_offset = m_page_size == 2048 ? 0 : kSmallPageMark;
    BadBlockMgr::Initialize();
}

int BBMgr_Skip_PalmOne::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    MapBlocks();
    return result;
}

void BBMgr_Skip_PalmOne::MapBlocks()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 early = 0;
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            if (b < 4 && ++early >= 3) {
                char line[64];
                std::snprintf(line, sizeof line, "Too many early bad blocks on Skt%d", s);
                m_api_p->EvtLogPost(line);
                FailSocket(s, 0, 0);
            }
            m_pBadList[s][i] = b & 0xFFFF;
        }
        m_dwBadCount[s] = m_bad_blk_num[s];
    }
}

void BBMgr_Skip_PalmOne::BuildPage(int s)
{
    u8* page = m_pPageBuf[s];
    const u32 n = m_dwBadCount[s];
    std::memset(page, 0xFF, PageBytes());
    codes::Store32BE(page, m_dwMagicHead);
    codes::Store32LE(page + 4, n);
    for (u32 i = 0; i < n; ++i)
        codes::Store32LE(page + 8 + 4 * i, m_pBadList[s][i]);
    codes::Store32BE(page + 8 + 4 * n, m_dwMagicTail);

    // The register is loaded with the first four bytes and the rest shifted
    // through it: the BZIP2 CRC of all but the last four bytes, XOR-ed with
    // those four bytes read most significant first.
    const u32 mb = m_page_size;
    static const codes::Crc crc(codes::kCrc32Bzip2);
    const u32 value = crc.Compute(page, mb - 4) ^ codes::Load32BE(page + mb - 4);
    codes::Store32LE(page + mb + (mb == 2048 ? 1 : 0), value);
}

void BBMgr_Skip_PalmOne::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block != 0 || page != kListPage) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildPage(s);
        data[s] = m_pPageBuf[s];
    }
}

BBM_REGISTER(39, "Skip PalmOne", BBMgr_Skip_PalmOne)
