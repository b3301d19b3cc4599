#include "bbm/schemes/mediatek/BBMgr_MTK_WSP.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_MTK_WSP::BBMgr_MTK_WSP(const SchemeArgs& args)
    : BadBlockMgr(args), m_usBBTSize(0), m_usBitMaskSize(0), m_rba_start(0), m_rba_size(0), m_uba_start(0),
      m_data_blocks(0), m_table_blk{}, m_cursor{}
{}

BBMgr_MTK_WSP::~BBMgr_MTK_WSP() = default;

void BBMgr_MTK_WSP::Initialize()
{
    TakeTableSizes(ReadTableSizes());
    BadBlockMgr::Initialize();
    CheckTablePages();
    AllocateBuffers();
    CheckAreas();
    if (m_rba_start == 0)
        m_data_blocks = m_img_blocks;
    else
        m_data_blocks = m_img_blocks > m_rba_size ? m_img_blocks - m_rba_size : 0;
    EnableBlocks();
}

BBMgr_MTK_WSP::TableSizes BBMgr_MTK_WSP::ReadTableSizes()
{
    TableSizes t;
    SFValueGetPrivate("Bad Block Table Size", &t.bbt, __LINE__, m_src_file);
    SFValueGetPrivate("Bit Mask Table Size", &t.mask, __LINE__, m_src_file);
    return t;
}

// The sizes are 16-bit; the reserved area is the table's entries and the
// two table blocks at the top of the device.
void BBMgr_MTK_WSP::TakeTableSizes(const TableSizes& t)
{
    m_usBBTSize = t.bbt & 0xFFFF;
    m_usBitMaskSize = t.mask & 0xFFFF;
    dbgprintf("m_usBBTSize = %d\n", int(m_usBBTSize));
    dbgprintf("m_usBitMaskSize = %d\n", int(m_usBitMaskSize));
    const u32 D = m_dev_blocks;
    if (m_usBBTSize + 2 > D)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    m_rba_start = D - m_usBBTSize - 2;
    m_rba_size = m_usBBTSize + 2;
    m_uba_start = 0;
    m_blk_bad_max = m_usBBTSize;
}

// The tables must fit their pages: the mask in one main area, the list in
// the pages from page 4 of the table blocks.
void BBMgr_MTK_WSP::CheckTablePages() const
{
    const u32 half = m_mainarea_sz_bytes / 2;
    if (m_usBitMaskSize > m_mainarea_sz_bytes)
        Raise(553, __LINE__, "Bit Mask Table Size exceeds the page.");
    if (half == 0 || 4 + (m_usBBTSize + half - 1) / half > m_pages_per_blk)
        Raise(553, __LINE__, "Bad Block Table Size exceeds the block.");
}

void BBMgr_MTK_WSP::AllocateBuffers()
{
    for (int s = 0; s < 4; ++s)
        if (!m_bbt[s].Alloc(m_api_p, m_usBBTSize ? m_usBBTSize : 1, 0xFF) ||
            !m_mask[s].Alloc(m_api_p, m_usBitMaskSize ? m_usBitMaskSize : 1, 0xFF) ||
            !m_page[s].Alloc(m_api_p, m_dev_word_size * (m_page_size + m_spare_sz), 0xFF))
            Raise(553, __LINE__, "Out of memory.");
}

void BBMgr_MTK_WSP::CheckAreas() const
{
    const u32 D = m_dev_blocks;
    if (m_img_blocks > D)
        Raise(553, __LINE__, "Image blks exceed device blks");
    if (m_uba_start >= D)
        Raise(553, __LINE__, "UBA area exceeds device size.");
    if (m_rba_start + m_rba_size > D)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    if (m_rba_start + m_rba_size != D)
        Raise(553, __LINE__, "RBA area is not at the end of the device");
    if (m_uba_start >= m_rba_start && m_rba_start + m_rba_size >= m_uba_start)
        Raise(553, __LINE__, "UBA start block is in RBA area.");
}

// The reserved area off but for its two table blocks.
void BBMgr_MTK_WSP::EnableBlocks()
{
    const u32 D = m_dev_blocks;
    for (u32 b = m_rba_start; b + 2 < D; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableSet(1, D - 2, 1);
    m_api_p->BlockEnableSet(1, D - 1, 1);
    m_api_p->BlockEnableCommit();
}

bool BBMgr_MTK_WSP::Listed(int s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

BBMgr_MTK_WSP::u32 BBMgr_MTK_WSP::NumWordsProgPerPageGet(u32 block, u32)
{
    return m_page_size + ((m_prog_spare || block >= m_data_blocks) ? m_spare_sz : 0);
}

BBMgr_MTK_WSP::u32 BBMgr_MTK_WSP::NumWordsReadPerPageGet(u32, u32)
{
    return m_page_size + (m_prog_spare == 1 ? m_spare_sz : 0);
}

int BBMgr_MTK_WSP::BadBlocksReadNotify()
{
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return r;
    return CalculateReplacementBlks() ? 1 : 0;
}

bool BBMgr_MTK_WSP::CalculateReplacementBlks()
{
    bool end = false;
    char text[128];
    const u32 D = m_dev_blocks;
    for (int s = 0; s < 4; ++s) {
        auto report = [&] {
            m_api_p->EvtLogPost(text);
            if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                end = true;
        };
        if (m_bad_blk_found[s] > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          int(m_bad_blk_found[s]), s + 1);
            report();
            continue;
        }
        m_mask[s].Fill(0xFF);
        u32 tb0 = D;
        while (tb0 > 0 && Listed(s, tb0 - 1))
            --tb0;
        tb0 = tb0 ? tb0 - 1 : 0;
        u32 tb1 = tb0;
        while (tb1 > 0 && Listed(s, tb1 - 1))
            --tb1;
        tb1 = tb1 ? tb1 - 1 : 0;
        m_table_blk[s][0] = tb0;
        m_table_blk[s][1] = tb1;

        u32 cursor = m_rba_start;
        u32 data_bad = 0;
        // The bit mask: one bit a block, cleared for a bad data block.
        const bbt::Cells mask_cells{1, 0, false, 0, m_usBitMaskSize};
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            BB_LIST_ENTRY& e = m_bad_blk_list[s][i];
            if (e.bad_block < m_rba_start) {
                while (Listed(s, cursor))
                    ++cursor;
                bbt::MarkBad(mask_cells, m_mask[s].get(), e.bad_block);
                e.repl_block = cursor++;
                ++data_bad;
            } else {
                e.repl_block = e.bad_block;
            }
        }
        m_cursor[s] = cursor;
        // The list holds two bytes per data-area bad block.
        if (cursor - 1 < tb1 && 2 * data_bad <= m_usBBTSize) {
            m_bbt[s].Fill(0xFF);
            u32 k = 0;
            for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
                const u32 b = m_bad_blk_list[s][i].bad_block;
                if (b < m_rba_start) {
                    codes::Store16LE(m_bbt[s].get() + 2 * k, static_cast<u16>(b));
                    ++k;
                }
            }
        } else {
            std::snprintf(text, sizeof text, "Bad block Table overflow : %d bad blocks on DUT%d \n",
                          int(m_bad_blk_num[s]), s + 1);
            report();
        }
    }
    return end;
}

void BBMgr_MTK_WSP::BlockNumTranslate(u32 logical, u32 phys[4])
{
    const u32 D = m_dev_blocks;
    if (logical >= D)
        Raise(40, __LINE__, nullptr);
    for (int s = 0; s < 4; ++s) {
        if (logical >= D - 2) {
            phys[s] = m_table_blk[s][D - 1 - logical];
            continue;
        }
        phys[s] = logical;
        if (logical >= m_data_blocks)
            continue;  // reserved area: never programmed
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block == logical) {
                phys[s] = m_bad_blk_list[s][i].repl_block;
                break;
            }
    }
}

void BBMgr_MTK_WSP::WriteSpareCode(const u8* main, u8* spare)
{
    using codes::ParityBit;
    for (int c = 0; c < 8; ++c) {
        // Bit number = 8 x byte + bit: bits 0-2 are the column, 3-10 the line.
        const codes::LineColumnParity p = codes::ComputeLineColumnParity(main + 256 * c, 256);
        u16 par[2] = {0, 0};
        for (int sel = 1; sel >= 0; --sel) {
            u16 v = 0;
            for (int i = 0; i < 11; ++i) {
                const unsigned bit = i < 3 ? p.Column(i, sel) : p.Line(i - 3, sel);
                v |= static_cast<u16>(bit << i);
            }
            par[1 - sel] = v;
        }
        u8* at = spare + 16 * (c / 2) + 8 + 4 * (c % 2);
        codes::Store16LE(at, par[0]);
        codes::Store16LE(at + 2, par[1]);
    }
}

void BBMgr_MTK_WSP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    const u32 D = m_dev_blocks;
    if (block >= D || page >= m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    if (block < m_data_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = DATA_MODE_ALL_DUTS;
        return;
    }
    if (block < D - 2) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = nullptr;
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    const u32 M = m_mainarea_sz_bytes;
    const u32 half = M / 2;
    const u32 list_pages = (m_usBBTSize + half - 1) / half;
    const bool list = page >= 4 && page < 4 + list_pages;
    if (page != 0 && page != 3 && !list)
        return;
    if (page == 3)
        dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", int(block), int(page));
    if (list)
        dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", int(block), int(page));
    u8* const image = data[0];
    const u32 bytes = m_dev_word_size * (m_page_size + m_spare_sz);
    for (int s = 0; s < 4; ++s) {
        u8* buf = m_page[s].get();
        std::memset(buf, 0xFF, bytes);
        std::memcpy(buf, image, bytes);
        if (m_dev_word_size == 2)
            codes::SwapPairs16(buf, bytes);
        if (page == 0) {
            codes::Store16LE(buf + 12, static_cast<u16>(m_cursor[s]));
        } else if (page == 3) {
            std::memcpy(buf, m_mask[s].get(), m_usBitMaskSize);
        } else {
            const u32 k = page - 4;
            const u32 n = m_usBBTSize - k * half < half ? m_usBBTSize - k * half : half;
            std::memcpy(buf, m_bbt[s].get() + k * half, n);
        }
        if (m_page_size > 512)
            WriteSpareCode(buf, buf + M);
        if (m_dev_word_size == 2)
            codes::SwapPairs16(buf, bytes);
        data[s] = buf;
    }
    mode = DATA_MODE_PER_DUT;
}

BBM_REGISTER(148, "WSP NAND Training", BBMgr_MTK_WSP)
