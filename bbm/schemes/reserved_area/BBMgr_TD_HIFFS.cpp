#include "bbm/schemes/reserved_area/BBMgr_TD_HIFFS.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(214, "MTK_MTD_MP", BBMgr_TD_HIFFS)

namespace hiffs {

std::uint32_t Checksum(const std::uint8_t* page)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += codes::Load32LE(page + 4 * i);
    return sum;
}

std::uint32_t NextGoodBelow(const BadBlockMgr::BB_LIST_ENTRY* list, std::uint32_t n, std::uint32_t below)
{
    std::uint32_t repl = below - 1;
    for (std::uint32_t i = n; i-- > 0;)
        if (list[i].bad_block == repl)
            --repl;
    return repl;
}

void BuildMapPage(std::uint8_t* page, std::uint32_t sequence, std::uint32_t index, const std::uint32_t* entries,
                  std::uint32_t count)
{
    codes::Store32LE(page, kMagic);
    codes::Store32LE(page + 4, sequence);
    codes::Store32LE(page + 8, index);
    for (std::uint32_t i = 0; i < kEntries; ++i)
        codes::Store32LE(page + 12 + 4 * i, i < count ? entries[i] : 0xFFFFFFFFu);
    std::memset(page + 492, 0x00, 16);
    codes::Store32LE(page + 508, Checksum(page));
}

}  // namespace hiffs

BBMgr_TD_HIFFS::BBMgr_TD_HIFFS(const SchemeArgs& args) : BadBlockMgr(args)
{
    dbgprintf("BBMgr_TD_HIFFS: ctor\n");
}

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS()
{
    for (int s = 0; s < 4; ++s)
        for (std::uint8_t** p : {&m_pMapPage1[s], &m_pMapPage2[s]}) {
            if (*p)
                m_api_p->MemFree(*p);
            *p = nullptr;
        }
    dbgprintf("BBMgr_TD_HIFFS: dtor\n");
}

std::uint32_t BBMgr_TD_HIFFS::NumBlocksProgGet()
{
    return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

void BBMgr_TD_HIFFS::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
    if (m_mainarea_sz_bytes < 512)
        Raise(553, __LINE__, "Page too small for the HiFFS map page.");
    for (int s = 0; s < 4; ++s)
        for (std::uint8_t** p : {&m_pMapPage1[s], &m_pMapPage2[s]}) {
            if (!*p)
                *p = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dev_page_sz_bytes));
            if (!*p)
                Raise(553, __LINE__, "No enough space for malloc map pages.");
            std::memset(*p, 0xFF, m_dev_page_sz_bytes);
        }
    char line[160];
    if (m_blk_bad_max > 120) {
        std::snprintf(line, sizeof line,
                      "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%u\n",
                      unsigned(m_blk_bad_max));
        m_api_p->EvtLogPost(line);
        Raise(553, __LINE__, "Too many bad block allowed");
    }
    // The reserved area and both map copies must lie inside the device and
    // the image's logical blocks.
    if (m_dev_blocks < m_blk_bad_max + 2 || NumBlocksProgGet() < m_blk_bad_max + 2)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    m_dwReservedStart = m_dev_blocks - m_blk_bad_max - 2;
    const std::uint32_t V = NumBlocksProgGet() - m_blk_bad_max;
    m_dwMapLogBlk1 = V - 1;
    m_dwMapLogBlk2 = V - 2;
    std::snprintf(line, sizeof line,
                  "The two sectors(#%u, #%u) of sector table are reserved as 'BBM map blocks' and there should be "
                  "empty in your data file\n",
                  unsigned(m_dwMapLogBlk1), unsigned(m_dwMapLogBlk2));
    m_api_p->EvtLogPost(line);
    m_api_p->BlockEnableSet(1, m_dwMapLogBlk1, 1);
    m_api_p->BlockEnableSet(1, m_dwMapLogBlk2, 1);
    m_api_p->BlockEnableCommit();
}

int BBMgr_TD_HIFFS::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0)
        return base;
    const std::uint32_t S = m_dwReservedStart, D = m_dev_blocks, B = m_blk_bad_max;
    BlockNumTranslate_Skip(S + 1, m_Map_PhyBlk_1, S);
    BlockNumTranslate_Skip(S, m_Map_PhyBlk_2, S);
    dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", unsigned(m_Map_PhyBlk_1[0]),
              unsigned(m_Map_PhyBlk_1[1]), unsigned(m_Map_PhyBlk_1[2]), unsigned(m_Map_PhyBlk_1[3]));
    dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", unsigned(m_Map_PhyBlk_2[0]),
              unsigned(m_Map_PhyBlk_2[1]), unsigned(m_Map_PhyBlk_2[2]), unsigned(m_Map_PhyBlk_2[3]));
    for (int s = 0; s < 4; ++s) {
        std::uint32_t entries[hiffs::kEntries];
        for (std::uint32_t i = 0; i < hiffs::kEntries; ++i)
            entries[i] = i <= B + 1 ? hiffs::kFree : 0xFFFFFFFFu;
        // Entry of a reserved block, when it has one.
        auto entry = [&](std::uint32_t block) -> std::uint32_t* {
            return block >= S && block - S < hiffs::kEntries ? &entries[block - S] : nullptr;
        };
        for (std::uint32_t blk : {m_Map_PhyBlk_1[s], m_Map_PhyBlk_2[s]})
            if (std::uint32_t* e = entry(blk))
                *e = (*e & 0xFFFFFF00u) | 0xFC;
        BB_LIST_ENTRY* list = m_bad_blk_list[s];
        const std::uint32_t n = m_bad_blk_num[s];
        std::uint32_t repl = D;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t bad = list[k].bad_block;
            if (bad >= S) {
                list[k].repl_block = bad;
                if (std::uint32_t* e = entry(bad))
                    *e = (*e & 0xFFFFFF00u) | 0xF9;
                continue;
            }
            repl = hiffs::NextGoodBelow(list, n, repl);
            list[k].repl_block = repl;
            if (std::uint32_t* e = entry(repl))
                *e = (*e & 0xFF000000u) | (bad & 0x00FFFFFFu);
        }
        hiffs::BuildMapPage(m_pMapPage2[s], 1, 0, entries, hiffs::kEntries);
        hiffs::BuildMapPage(m_pMapPage1[s], 0, 0, entries, hiffs::kEntries);
    }
    return 0;
}

void BBMgr_TD_HIFFS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < 4; ++s) {
        if (logical == m_dwMapLogBlk1) {
            phys[s] = m_Map_PhyBlk_1[s];
            continue;
        }
        if (logical == m_dwMapLogBlk2) {
            phys[s] = m_Map_PhyBlk_2[s];
            continue;
        }
        phys[s] = logical;
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block == logical && m_bad_blk_list[s][i].repl_block)
                phys[s] = m_bad_blk_list[s][i].repl_block;
    }
}

void BBMgr_TD_HIFFS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                 ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page != 0 || (block != m_dwMapLogBlk1 && block != m_dwMapLogBlk2))
        return;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < 4; ++s)
        data[s] = block == m_dwMapLogBlk1 ? m_pMapPage1[s] : m_pMapPage2[s];
}
