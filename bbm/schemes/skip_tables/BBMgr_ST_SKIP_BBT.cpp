/*
 * Programs an image by skipping bad blocks and adds, per socket, a two-copy bad-block table near
 * the top of the device. Initialize builds the signature pages and reserves two logical blocks for
 * the copies. Once the bad blocks are known, BadBlocksReadNotify has MapBlocks build each socket's
 * bitmap page and choose the physical blocks; BlockNumTranslate and PageDataGet then treat those
 * two logical blocks specially and leave the others to the base classes. For a device that may
 * already hold a table, pages are queried and analysed by index, m_scan gathers the findings, and
 * BB_GetBadBlockInfo decides whether they can be used.
 */
#include "bbm/schemes/skip_tables/BBMgr_ST_SKIP_BBT.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "bbm/schemes/skip_tables/sg_bch.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

BBM_REGISTER(285, "ST Skip Bad Blocks", BBMgr_ST_SKIP_BBT)

namespace {
const char kVersion[] = "STMicroelectronics U-Boot (stm24_0120)";
// The table as every geometry has it: the signature page starts with the
// pattern, version 1 and an erased byte; the bitmap page holds two-bit
// cells, 00 bad; the four top blocks are searched, two pages of each.
constexpr bbt::Descriptor kTableFormat{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, 0, 4, 1}, bbt::Cells{}, 0x01,
                                       bbt::Search{4, 2}};
}  // namespace

// Adds the geometry to the fixed format. Two pages of a block are searched, so a step of pages per
// block minus one leads from page 0 to the last page: with 64 pages, to page 63.
bbt::Descriptor BBMgr_ST_SKIP_BBT::Table() const
{
    bbt::Descriptor d = kTableFormat;
    d.cells.bytes = m_mainarea_sz_bytes;
    d.search.page_step = m_pages_per_blk - 1;
    return d;
}

BBMgr_ST_SKIP_BBT::BBMgr_ST_SKIP_BBT(const SchemeArgs& args)
    : BBMgr_Skip(args), m_pReadBuf{}, m_pBBInfo(nullptr), m_bBBT_mirror_sig(nullptr),
      m_bBBT_main_sig(nullptr), m_pBBTPage{}, m_location_mirror{}, m_location_main{}, m_dwMirrorLogBlock(0),
      m_dwMainLogBlock(0)
{
    dbgprintf("BBMgr_ST_SKIP_BBT: ctor\n");
}

// The read buffers and m_pBBInfo come from MemAlloc and must go back through MemFree; the
// signature and bitmap pages come from new[] and need delete[].
BBMgr_ST_SKIP_BBT::~BBMgr_ST_SKIP_BBT()
{
    dbgprintf("BBMgr_ST_SKIP_BBT: dtor\n");
    for (int s = 0; s < 4; ++s) {
        delete[] m_pBBTPage[s];
        if (m_pReadBuf[s])
            m_api_p->MemFree(m_pReadBuf[s]);
    }
    delete[] m_bBBT_main_sig;
    delete[] m_bBBT_mirror_sig;
    if (m_pBBInfo)
        m_api_p->MemFree(m_pBBInfo);
}

// Text longer than 199 characters is cut off, as vsnprintf keeps the last byte of the buffer for
// the terminator.
void BBMgr_ST_SKIP_BBT::Log(const char* fmt, ...)
{
    char text[200];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    m_api_p->EvtLogPost(text);
}

// The page must hold at least 59 bytes, since the header, the fill bytes and the version text are
// written before the size is tested. A page under 2112 bytes gets no code.
void BBMgr_ST_SKIP_BBT::BuildSignaturePage(u8* page, u32 bytes, bool main)
{
    std::memset(page, 0xFF, bytes);
    bbt::PutHeader(kTableFormat, page, main);
    std::memset(page + 8, 0x10, 8);
    std::memset(page + 16, 0x20, 4);
    std::memcpy(page + 20, kVersion, sizeof kVersion);  // with its 0x00 at byte 58
    // Two chunks of code whatever the page size; the high halves of their
    // last bytes carry fixed values.
    if (bytes < 2112)
        return;
    sgbch::Encode1k(page, page + 1024);
    page[1055] = u8((page[1055] & 0x0F) | (main ? 0x50 : 0x00));
    // The version text ends at byte 58, so the second chunk, bytes 1056 to 2079, is still erased.
    // A buffer of 0xFF therefore gives the code of that chunk, which goes to bytes 2080 to 2111.
    u8 ff[1024];
    std::memset(ff, 0xFF, sizeof ff);
    sgbch::Encode1k(ff, page + 2080);
    page[2111] = u8((page[2111] & 0x0F) | 0x30);
}

// Codes the page in place, one chunk per 1024 bytes of main area, so two for a 2048-byte page. If
// the chunks with their parity would exceed the full page, the page is left as it was; otherwise
// the bytes behind the last chunk are reset to 0xFF.
void BBMgr_ST_SKIP_BBT::CalculateECC(u8* page)
{
    dbgprintf("BBMgr_ST_SKIP_BBT::CalculateECC\n");
    const u32 chunks = m_page_size / 1024;
    if (chunks * (sgbch::kDataBytes + sgbch::kParityBytes) > m_page_sz_bytes)
        return;
    sgbch::InterleaveChunks(page, chunks);
    const u32 used = chunks * (sgbch::kDataBytes + sgbch::kParityBytes);
    std::memset(page + used, 0xFF, m_page_sz_bytes - used);
}

void BBMgr_ST_SKIP_BBT::MakeSpare(u8* page)
{
    dbgprintf("BBMgr_ST_SKIP_BBT::MakeSpare\n");
    CalculateECC(page);
}

// May be called again: a buffer is made only while its pointer is null, so existing signature
// pages are neither rebuilt nor swapped a second time, while the scan results are reset on every
// call.
void BBMgr_ST_SKIP_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_ST_SKIP_BBT: Initialize\n");
    const bool swap = m_dev_word_size == 2;
    if (!m_bBBT_main_sig) {
        dbgprintf("BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_main_sig\n");
        m_bBBT_main_sig = new u8[m_page_sz_bytes];
        BuildSignaturePage(m_bBBT_main_sig, m_page_sz_bytes, true);
        // The swap comes last because the code is computed over the bytes in 8-bit order.
        if (swap)
            codes::SwapPairs16(m_bBBT_main_sig, m_page_sz_bytes);
    }
    if (!m_bBBT_mirror_sig) {
        dbgprintf("BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_mirror_sig\n");
        m_bBBT_mirror_sig = new u8[m_page_sz_bytes];
        BuildSignaturePage(m_bBBT_mirror_sig, m_page_sz_bytes, false);
        if (swap)
            codes::SwapPairs16(m_bBBT_mirror_sig, m_page_sz_bytes);
    }
    if (!m_pBBInfo) {
        m_pBBInfo = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!m_pBBInfo)
            Raise(553, __LINE__, "Malloc is not successful.");
    }
    // The scan works on m_pBBInfo itself, which is how blocks marked in BB_TableAnalyzeResult
    // reach the copy made by BB_GetBadBlockInfo. The buffer must therefore exist before this call.
    m_scan.Use(m_pBBInfo, m_dev_blocks);
    m_scan.ClearBad();
    m_scan.ForgetTables();
    for (int s = 0; s < 4; ++s) {
        if (!m_pBBTPage[s]) {
            m_pBBTPage[s] = new u8[m_page_sz_bytes];
            std::memset(m_pBBTPage[s], 0xFF, m_page_sz_bytes);
        }
        if (!m_pReadBuf[s]) {
            m_pReadBuf[s] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
            if (!m_pReadBuf[s])
                Raise(553, __LINE__, "Malloc is not successful.");
        }
    }
    // These are logical numbers; the physical blocks are chosen per socket in MapBlocks. With 1024
    // blocks and at most 20 bad, the mirror is logical block 1004 and the main copy 1005. Both are
    // enabled explicitly so that they take part in programming.
    m_dwMirrorLogBlock = m_dev_blocks - m_blk_bad_max;
    m_dwMainLogBlock = m_dev_blocks - m_blk_bad_max + 1;
    m_api_p->BlockEnableSet(1, m_dwMirrorLogBlock, 1);
    m_api_p->BlockEnableSet(1, m_dwMainLogBlock, 1);
    m_api_p->BlockEnableCommit();
}

// The limit lies just behind the main table's logical block: with 1024 blocks and at most 20 bad
// it is 1006, so the highest block counted is 1005. A smaller image size wins over it.
BBMgr_ST_SKIP_BBT::u32 BBMgr_ST_SKIP_BBT::NumBlocksProgGet()
{
    const u32 limit = m_dev_blocks - m_blk_bad_max + 2;
    return m_img_blocks < limit ? m_img_blocks : limit;
}

// The two table blocks bypass the skip rule and use the locations found by MapBlocks, which must
// have run for the current devices. The start argument is not used; the other blocks are skipped
// from block 0.
void BBMgr_ST_SKIP_BBT::BlockNumTranslate(u32 logical, u32 phys[4], u32)
{
    for (int s = 0; s < 4; ++s) {
        if (logical == m_dwMainLogBlock)
            phys[s] = m_location_main[s];
        else if (logical == m_dwMirrorLogBlock)
            phys[s] = m_location_mirror[s];
        else
            phys[s] = static_cast<u32>(SkipTarget(s, logical, 0));
    }
}

void BBMgr_ST_SKIP_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block == m_dwMirrorLogBlock || block == m_dwMainLogBlock) {
        // The table blocks carry nothing of the image.
        const bool main = block == m_dwMainLogBlock;
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s) {
            // The bitmap page differs per socket because the bad blocks do, while one signature
            // page serves the four sockets. The pages between have no data pointer, and their mode
            // is switched to the common one below.
            if (page == 0)
                data[s] = m_pBBTPage[s];
            else if (page + 1 == m_pages_per_blk)
                data[s] = main ? m_bBBT_main_sig : m_bBBT_mirror_sig;
            else
                data[s] = nullptr;
        }
        if (page != 0 && page + 1 != m_pages_per_blk)
            mode = DATA_MODE_ALL_DUTS;
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

BBMgr_ST_SKIP_BBT::u32 BBMgr_ST_SKIP_BBT::GetPreProgBlock(u32, u32 phys[4])
{
    BlockNumTranslate(m_dwMainLogBlock, phys, 0);
    for (int s = 0; s < 4; ++s)
        dbgprintf("AFTER chipblocks[%d]=%d \t", s, int(phys[s]));
    dbgprintf("\n");
    Log("PreProgram (BB-table) Block # %d ", int(m_dev_blocks - 1));
    return m_dwMainLogBlock;
}

// Drops what was learned from the previous devices; BB_TableAnalyzeResult calls it at index 0,
// before the first page is evaluated.
int BBMgr_ST_SKIP_BBT::BB_InitialHandleBBMark()
{
    m_scan.ForgetTables();
    m_scan.ClearBad();
    return 1;
}

int BBMgr_ST_SKIP_BBT::BB_TableQueryPage(int index, int& block, int& page)
{
    // The four top blocks: the bitmap in page 0, the signature in the last page.
    return bbt::SearchedPage(Table(), m_dev_blocks, index, block, page) ? 1 : 0;
}

// Pages arrive in pairs: an even index is a block's bitmap, the odd index after it the same
// block's signature. The bitmap is thus marked on trial before it is known to be a table, and the
// signature either confirms the marks or has them removed. Calls must come in ascending index
// order for this to work.
int BBMgr_ST_SKIP_BBT::BB_TableAnalyzeResult(int index, u16* cells[4])
{
    if (index == 0)
        BB_InitialHandleBBMark();
    const bbt::Descriptor table = Table();
    // A bitmap read back is read over the whole page.
    bbt::Cells read = table.cells;
    read.bytes = m_page_sz_bytes;
    int block = 0, page = 0;
    bbt::SearchedPage(table, m_dev_blocks, index, block, page);
    const u16 active = ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        // A socket whose table was found is passed over from then on, so a later copy cannot add
        // to or remove its marks.
        if (!(active & (1u << s)) || m_scan.Has(u32(s)) || !cells[s] || !m_pReadBuf[s])
            continue;
        u8* buf = m_pReadBuf[s];
        std::memset(buf, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(buf, reinterpret_cast<u8*>(cells[s]), m_page_size + m_spare_sz, 0);
        if (index % 2 == 0) {
            // The block count is rounded down to a multiple of four, as four two-bit cells share a
            // byte: 1026 blocks would be read as 1024.
            bbt::ForEachBad(read, buf, 4 * (m_dev_blocks / 4), m_page_sz_bytes, [&](u32 b) { m_scan.Mark(u32(s), b); });
        } else if (bbt::HasHeader(table, buf, true)) {
            m_scan.Found(u32(s), u32(block), index);
        } else {
            // The bitmap just read belongs to no table.
            m_scan.Unmark(u32(s));
        }
    }
    return 1;
}

// Returns true, with the merged block bytes copied out, only if no active socket lacks a table.
// One socket without a table makes the result false for the whole set, and bb_bytes is then left
// untouched.
bool BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo(u8* bb_bytes)
{
    dbgprintf("BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo\n");
    const u16 active = ActiveDUTMaskGet();
    u8 fresh = 0, again = 0;
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s))) {
            dbgprintf("Socket %d is not active !\n", 4 - s);
        } else if (!m_scan.Has(u32(s))) {
            dbgprintf("m_FoundTableInDevice[%d] == false -- Dut#%d doesn't have the signature, it's NEW.\n", s, 4 - s);
            fresh |= u8(1u << s);
        } else {
            dbgprintf("m_FoundTableInDevice[%d] == true -- Dut#%d has the signature, it's Re-PROGRAM.\n", s, 4 - s);
            again |= u8(1u << s);
        }
    }
    if (!fresh) {
        if (bb_bytes && m_pBBInfo)
            std::memcpy(bb_bytes, m_pBBInfo, m_dev_blocks);
        return true;
    }
    // A mixed set: with sockets 0 and 1 active and a table only in socket 0, fresh is 2 and again
    // is 1, and the mask 1 is handed to MisCompare. The result stays false whatever that call
    // returns.
    if (again) {
        dbgprintf("The devices are mixed.\n");
        Log("BYTE %d will to disable re-program ones\n", int(again));
        if (m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(3), again, 0, 1) == 0)
            dbgprintf("Exception\n ");
    }
    return false;
}

// The base class must succeed first, since the bad-block lists are used here; its nonzero result
// is passed on and no mapping takes place.
int BBMgr_ST_SKIP_BBT::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_ST_SKIP_BBT: BadBlocksReadNotify\n");
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    for (int s = 0; s < 4; ++s) {
        u32 n = 0;
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block + 4 >= m_dev_blocks)
                ++n;
        // Main and mirror need two good blocks among the top four. With 1024 blocks, bad blocks
        // 1021, 1022 and 1023 leave only 1020, so the socket is reported. If MisCompare returns 0
        // the job ends here; otherwise the remaining sockets are checked and mapping goes on.
        if (n >= 3) {
            Log("Can't find the block for bad block table in the last 4 blocks on SKT %d. \n", 4 - s);
            if (m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(6), u8(1u << s), 0, 1) == 0)
                return 1;
        }
    }
    dbgprintf("BBMgr_ST_SKIP_BBT: BadBlocksReadNotify::MapBlocks\n");
    MapBlocks();
    return 0;
}

// Prepares the page 0 bitmap of each socket and places the two copies. Every page starts from 0xFF
// again, so marks of earlier devices do not survive.
void BBMgr_ST_SKIP_BBT::MapBlocks()
{
    dbgprintf("BBMgr_ST_SKIP_BBT::MapBlocks\n");
    const u32 D = m_dev_blocks;
    for (int s = 0; s < 4; ++s) {
        u8* page = m_pBBTPage[s];
        std::memset(page, 0xFF, m_page_sz_bytes);
        const bbt::Cells cells = Table().cells;
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            dbgprintf("MapBlocks::Make BBT::Find bad block #%d on socket %d***\n", int(b), 4 - s);
            bbt::MarkBad(cells, page, b);
        }
        // The order matters: marks first, then the code over them, then the swap for a 16-bit bus,
        // as with the signature pages.
        MakeSpare(page);
        if (m_dev_word_size == 2)
            codes::SwapPairs16(page, m_page_sz_bytes);

        m_location_main[s] = D - 1;
        m_location_mirror[s] = D - 2;
        bool main_found = false;
        // Walks the list from its end and relies on ascending order. With 1024 blocks and 1021 and
        // 1023 bad, main starts at 1023 and mirror at 1022; block 1023 moves them to 1022 and
        // 1021, then block 1021 fixes main at 1022 and pushes the mirror to 1020.
        for (u32 i = m_bad_blk_num[s]; i-- > 0;) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            if (!main_found) {
                if (b == m_location_main[s]) {
                    --m_location_main[s];
                    --m_location_mirror[s];
                    continue;
                }
                // The block that settles the main copy falls through to the mirror test, because
                // it may be the very block the mirror would take.
                main_found = true;
                dbgprintf("Find mainBBT == true,m_location_main:%d\n", int(m_location_main[s]));
            }
            if (b == m_location_mirror[s]) {
                --m_location_mirror[s];
                continue;
            }
            dbgprintf("Find mirrorBBT == true,m_location_mirror:%d\n", int(m_location_mirror[s]));
            break;
        }
    }
}
