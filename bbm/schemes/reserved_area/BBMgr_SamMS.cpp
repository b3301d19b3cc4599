#include "bbm/schemes/reserved_area/BBMgr_SamMS.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/spare_ecc.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(16, "Samsung Windows CE style", BBMgr_SamMS)

BBMgr_SamMS::~BBMgr_SamMS()
{
    for (std::uint8_t*& p : m_pBBFI) {
        if (p)
            m_api_p->MemFree(p);
        p = nullptr;
    }
    for (std::uint8_t** p : {&m_pFirstPage, &m_pNextPage, &m_pSpareTemplate}) {
        if (*p)
            m_api_p->MemFree(*p);
        *p = nullptr;
    }
    dbgprintf("BBMgr_SamMS: dtor\n");
}

std::uint8_t* BBMgr_SamMS::Alloc(std::uint32_t bytes)
{
    void* p = m_api_p->MemAlloc(bytes);
    if (!p)
        Raise(553, __LINE__, "No enough space for malloc BBFI buffers.");
    return static_cast<std::uint8_t*>(p);
}

void BBMgr_SamMS::ReadImage(std::uint64_t offset, std::uint8_t* buf)
{
    const std::uint32_t A = m_page_sz_bytes;
    std::uint8_t* p = buf;
    std::uint32_t got = offset > 0xFFFFFFFFu ? 0 : m_api_p->ImageBufGet(std::uint32_t(offset), &p, A);
    if (got > A)
        got = A;
    if (p && p != buf)
        std::memcpy(buf, p, got);
    if (got < A)
        std::memset(buf + got, 0xFF, A - got);  // past the image: erased
}

void BBMgr_SamMS::Initialize()
{
    const std::uint32_t A = m_page_sz_bytes;
    // The table counts 16-bit cells per bus word: one page holds S main
    // cells, and every block's cell must fit pages 1 .. P-1 of the block.
    if (m_dev_word_size != 2)
        Raise(553, __LINE__, "Samsung Windows CE style needs a 16-bit device.");
    if (m_dev_blocks <= m_blk_bad_max + 1 ||
        std::uint64_t(m_dev_blocks) + 1 > std::uint64_t(m_pages_per_blk - 1) * m_page_size || m_spare_sz_bytes < 11 ||
        m_mainarea_sz_bytes < 512)
        Raise(553, __LINE__, "BBFI table does not fit the table block.");
    m_dwSpareBytes = m_spare_sz_bytes;
    if (!m_pFirstPage)
        m_pFirstPage = Alloc(A);
    if (!m_pNextPage)
        m_pNextPage = Alloc(A);
    if (!m_pSpareTemplate)
        m_pSpareTemplate = Alloc(m_dwSpareBytes);
    for (std::uint8_t*& t : m_pBBFI)
        if (!t)
            t = Alloc((m_pages_per_blk - 1) * A);
    ReadImage(0, m_pFirstPage);
    std::memcpy(m_pSpareTemplate, m_pFirstPage + m_mainarea_sz_bytes, m_dwSpareBytes);
    BadBlockMgr::Initialize();
}

std::uint32_t BBMgr_SamMS::NumBlocksProgGet()
{
    const std::uint32_t room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

std::uint8_t* BBMgr_SamMS::Cell(std::uint8_t* table, std::uint32_t cell) const
{
    const std::uint32_t S = m_page_size;
    return table + std::size_t(cell / S) * m_page_sz_bytes + 2 * (cell % S);
}

std::uint8_t* BBMgr_SamMS::GetPointerToBlockInBBFI(std::uint8_t* table, std::uint32_t block) const
{
    return Cell(table, block + 1);
}

bool BBMgr_SamMS::Listed(int s, std::uint32_t block) const
{
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

void BBMgr_SamMS::BuildTable(int s, bool* ended)
{
    const std::uint32_t R = m_blk_bad_max, D = m_dev_blocks, S = m_page_size;
    std::uint8_t* table = m_pBBFI[s];
    std::memset(table, 0xFF, std::size_t(m_pages_per_blk - 1) * m_page_sz_bytes);
    std::uint32_t count = 0;
    std::uint32_t top = D - 1;
    while (Listed(s, top) && count <= R) {
        --top;
        ++count;
    }
    m_dwTopGoodBlock[s] = top;
    auto report = [&] {
        char line[80];
        std::snprintf(line, sizeof line, "Number of bad blocks exceeds maximum on dut%u",
                      unsigned(SocketNumChange(s + 1)));
        m_api_p->EvtLogPost(line);
        if (m_api_p->MisCompare(AlgorithmTypes::DEV_OP_E(6), std::uint8_t(1u << s), 0, 1) == 0)
            *ended = true;
    };
    if (count >= R) {
        report();
    } else {
        std::uint32_t candidate = top - 1;
        for (std::uint32_t b = 0; b < D; ++b) {
            if (!Listed(s, b))
                continue;
            ++count;
            while (candidate > 0 && Listed(s, candidate) && count <= R) {
                --candidate;
                ++count;
            }
            codes::Store16LE(GetPointerToBlockInBBFI(table, b), std::uint16_t(candidate));
            --candidate;
        }
        if (count >= R)
            report();
    }
    m_dwBadCount[s] = count;
    codes::Store16LE(Cell(table, 0), std::uint16_t(count));
    // Every table page whose main area is full carries the spare area of
    // the image's first page with the code of its first 512 bytes.
    const std::uint32_t full_pages = (D + 1) / S;
    for (std::uint32_t k = 0; k < full_pages; ++k) {
        std::uint8_t* page = table + std::size_t(k) * m_page_sz_bytes;
        std::uint8_t* spare = page + m_mainarea_sz_bytes;
        std::memcpy(spare, m_pSpareTemplate, m_dwSpareBytes);
        make_ecc_512(page);
        std::memcpy(spare + 8, ecc_gen, 3);
    }
}

int BBMgr_SamMS::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0)
        return base;
    bool ended = false;
    for (int s = 0; s < 4; ++s)
        BuildTable(s, &ended);
    return ended ? 1 : 0;
}

void BBMgr_SamMS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < 4; ++s) {
        if (logical == TableBlock()) {
            phys[s] = m_dwTopGoodBlock[s];
            continue;
        }
        if (logical >= m_dev_blocks) {
            phys[s] = logical;
            continue;
        }
        const std::uint16_t v = codes::Load16LE(GetPointerToBlockInBBFI(m_pBBFI[s], logical));
        phys[s] = v == 0xFFFF ? logical : v;
    }
}

void BBMgr_SamMS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                              ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    const std::uint32_t P = m_pages_per_blk;
    if (block == TableBlock()) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = page == 0 ? m_pFirstPage : m_pBBFI[s] + std::size_t(page - 1) * m_page_sz_bytes;
        return;
    }
    if (page + 1 < P) {
        BadBlockMgr::PageDataGet(block, page + 1, mode, data, window);
        return;
    }
    if (block == window.beg_sector + window.num_sectors - 1) {
        ReadImage((std::uint64_t(block) + 1) * P * m_page_sz_bytes, m_pNextPage);
        for (int s = 0; s < 4; ++s)
            data[s] = m_pNextPage;
        return;
    }
    BadBlockMgr::PageDataGet(block + 1, 0, mode, data, window);
}
