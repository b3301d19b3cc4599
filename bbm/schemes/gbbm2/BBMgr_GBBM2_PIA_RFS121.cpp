/*
 * Builds the page images of six special blocks for each of four sockets and hands them out page by
 * page. Initialize reads the settings, allocates the page buffers and has the user block count
 * derived. After the bad blocks have been read, the family base calls PCBBufferGenerate, which
 * picks the special and replacement blocks and fills the buffers. PageDataGet then passes user
 * blocks on to BadBlockMgr and serves special blocks from those buffers, so the build has to come
 * before the first special page is asked for.
 */
#include "bbm/schemes/gbbm2/BBMgr_GBBM2_PIA_RFS121.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "bbm/schemes/gbbm2/xsr_ecc.h"
#include "platform/dbgcon.h"

BBM_REGISTER(77, "Samsung GBBM2.2 For PIA File", BBMgr_GBBM2_PIA_RFS121)

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(const SchemeArgs& args) : GBBM2Family(args)
{
    dbgprintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
    SetUpLayout("BBMgr_GBBM2_PIA_RFS121: dtor\n");
}

// The text pointer is kept in m_layout and printed by the family destructor, so it must stay valid
// as long as the object; a string literal does.
BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(const char* dtor_text, const SchemeArgs& args) : GBBM2Family(args)
{
    SetUpLayout(dtor_text);
}

// The upward and downward tables give the order in which CalculateReplacementBlks picks good
// blocks, the logical table the order in which they follow the user blocks. With 1000 user blocks,
// logical block 1002 has index 2, the first UPCB block. The counts must agree: 4 upward and 2
// downward make the 6 specials.
void BBMgr_GBBM2_PIA_RFS121::SetUpLayout(const char* dtor_text)
{
    m_layout.dtor_text = dtor_text;
    m_layout.specials = 6;
    m_layout.upward[0] = m_first_blank_blk;
    m_layout.upward[1] = m_second_blank_blk;
    m_layout.upward[2] = m_first_UPCB_blk;
    m_layout.upward[3] = m_second_UPCB_blk;
    m_layout.n_upward = 4;
    m_layout.downward[0] = m_first_LPCB_blk;
    m_layout.downward[1] = m_second_LPCB_blk;
    m_layout.n_downward = 2;
    m_layout.logical[0] = m_first_blank_blk;
    m_layout.logical[1] = m_second_blank_blk;
    m_layout.logical[2] = m_first_UPCB_blk;
    m_layout.logical[3] = m_second_UPCB_blk;
    m_layout.logical[4] = m_first_LPCB_blk;
    m_layout.logical[5] = m_second_LPCB_blk;
    m_layout.report_blocks = true;
}

void BBMgr_GBBM2_PIA_RFS121::InitializePartInfo()
{
    m_parts.Read(*this, XsrPartitions::COUNT_FIRST_PLUS_PLACED, false);
}

// CheckAreas needs the RBA, UBA and unlocked-area values and derives m_dwUserBlocks from them.
// EnableSpecialBlocks works with that count and so has to come last.
void BBMgr_GBBM2_PIA_RFS121::Initialize()
{
    InitializePartInfo();
    std::uint32_t unlocked = 0;
    ReadUnlockedAndBaseInit(unlocked);
    AllocatePages(true, false);

    char line[96];
    m_usRBAStartNo = Setting(m_spec_func_RBA_start, __LINE__);
    m_usRBABlkAmount = Setting(m_spec_func_RBA_size, __LINE__);
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", static_cast<unsigned>(m_usRBAStartNo),
                  static_cast<unsigned>(m_usRBABlkAmount));
    m_api_p->EvtLogPost(line);
    m_usUBAStartNo = Setting(m_spec_func_UBA_start, __LINE__);
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%u", static_cast<unsigned>(m_usUBAStartNo));
    m_api_p->EvtLogPost(line);
    m_UnlockedAreaStartBlk = unlocked;
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%u", static_cast<unsigned>(m_UnlockedAreaStartBlk));
    m_api_p->EvtLogPost(line);

    CheckAreas();
    EnableSpecialBlocks();
}

std::uint32_t BBMgr_GBBM2_PIA_RFS121::NumBlocksReadGet()
{
    // Same as the programmed count while m_layout.specials is 6, which leaves EnableSpecialBlocks
    // an empty range to go through.
    return m_dwUserBlocks + 6;
}

int BBMgr_GBBM2_PIA_RFS121::GetECC(const std::uint8_t* data, std::uint8_t* ecc)
{
    PiaEcc4(data, ecc);
    return 0;
}

// Sets the first 16 spare bytes: the mark in byte 5 and the code of the first 512 page bytes in
// bytes 8-11. PageDataGet repeats this chunk for each sector copied from the page, so one code
// serves all the copies.
void BBMgr_GBBM2_PIA_RFS121::LargeSpare(std::uint8_t* page, std::uint8_t* spare)
{
    std::memset(spare, 0xFF, 16);
    spare[5] = 0xFE;
    GetECC(page, spare + 8);
}

void BBMgr_GBBM2_PIA_RFS121::SetSpare(std::uint8_t* page, std::uint8_t kind)
{
    std::uint8_t* spare = page + m_mainarea_sz_bytes;
    if (m_page_size == 512) {
        if (m_dev_width == 8)
            SetSpareAreaValues(page, spare, kind);
        else if (m_dev_width == 16)
            SetSpareWide512(spare);
    } else if (m_page_size == 1024 || m_page_size == 2048) {
        LargeSpare(page, spare);
    } else {
        UnsupportedPageSize();
    }
}

void BBMgr_GBBM2_PIA_RFS121::BuildSocketPages(int s)
{
    static const char kSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
    const bool swap = SwapNeeded();
    // The spare codes are computed over the bytes in their unswapped order, and the swap then
    // covers main and spare area together. Swapping first would give codes over different data.
    auto finish = [&](std::uint8_t* page, std::uint8_t kind) {
        SetSpare(page, kind);
        if (swap)
            SwapPage(page);
    };
    // The UPCB#1 page names the block of its twin, so CalculateReplacementBlks must have run for
    // this socket before.
    BuildControlPage(m_pUPCBPage[s], "ULOCKPCH", m_second_UPCB_blk[s]);
    finish(m_pUPCBPage[s], KIND_UPCB);
    m_parts.WritePage(m_pPartPage[s], m_mainarea_sz_bytes, kSignature, 0x00011000, 0xFF, m_pPartEntry);
    finish(m_pPartPage[s], KIND_PART);
    BuildControlPage(m_pLPCBPage[s], "LOCKPCHD", m_first_LPCB_blk[s]);
    finish(m_pLPCBPage[s], KIND_LPCB);
    // The two map pages split the bad blocks at the unlocked-area start. With that at 512 and the
    // RBA at 1004, bad block 511 goes to the LBMP page and 512 to the UBMP page; a bad block
    // inside the RBA is listed in neither.
    BuildMapPage(m_pUBMPPage[s], s, m_UnlockedAreaStartBlk, m_usRBAStartNo, 1);
    finish(m_pUBMPPage[s], KIND_UBMP);
    BuildMapPage(m_pLBMPPage[s], s, 0, m_UnlockedAreaStartBlk, 1);
    finish(m_pLBMPPage[s], KIND_LBMP);
}

// Replacements are computed before any page is built, as control and map pages store the resulting
// block numbers. The UPCB and LPCB pages are not refilled here: the control fields and spare are
// written anew and the rest keeps the 0xFF from allocation.
int BBMgr_GBBM2_PIA_RFS121::PCBBufferGenerate()
{
    BuildPartEntries();
    const int r = CalculateReplacementBlks();
    if (r)
        return r;
    int result = 0;
    for (int s = 0; s < 4; ++s) {
        std::memset(m_pUBMPPage[s], 0xFF, m_dwPageBytes);
        std::memset(m_pLBMPPage[s], 0xFF, m_dwPageBytes);
        std::memset(m_pPartPage[s], 0xFF, m_dwPageBytes);
        // A socket with too many bad blocks is skipped, but the others are still built; result
        // carries the failure to the caller.
        if (MapTableTooSmall(s, result))
            continue;
        BuildSocketPages(s);
    }
    return result;
}

void BBMgr_GBBM2_PIA_RFS121::PageDataGet(std::uint32_t log, std::uint32_t page, DATA_MODE_E& mode,
                                         std::uint8_t* data[4], ImagePageInfo& window)
{
    // A user block with a page number past the block end fails this test too and is then refused
    // by SpecialIndex.
    if (log < m_dwUserBlocks && page < m_pages_per_blk)
        return BadBlockMgr::PageDataGet(log, page, mode, data, window);
    const std::uint32_t k = SpecialIndex(log, page);
    if (m_trace_511 && log == 511)
        dbgprintf("block_num = 511, blk_num = %u\n", static_cast<unsigned>(k));
    // The blank twins.
    if (k == 0 || k == 1)
        return Blank(mode, data, true);
    // Indices 3 and 5 are UPCB#2 and LPCB#2. What remains below is 2 for UPCB#1 and 4 for LPCB#1.
    if (k == 3 || k == 5)
        return Blank(mode, data, false);
    const bool upcb = k == 2;

    if (m_page_size == 512) {
        std::uint8_t* const* pages = nullptr;
        if (m_dev_width == 8) {
            // Pages 0-1 hold the control page, 2-3 the partition page (blank in the UPCB), and
            // every page from 4 up repeats the map page.
            if (page < 2)
                pages = upcb ? m_pUPCBPage : m_pLPCBPage;
            else if (page < 4)
                pages = upcb ? nullptr : m_pPartPage;
            else
                pages = upcb ? m_pUBMPPage : m_pLBMPPage;
            if (!pages)
                return Blank(mode, data, false);
            return PerDut(mode, data, pages);
        }
        if (m_dev_width != 16)
            return UnsupportedPageSize();
        // A 512-word page is 1024 bytes here and takes two sectors, so the 8-bit sequence shrinks
        // by half: control in page 0, partition in page 1, map in pages 2-3.
        if (page >= 4)
            return Blank(mode, data, true);
        if (page == 0)
            pages = upcb ? m_pUPCBPage : m_pLPCBPage;
        else if (page == 1)
            pages = upcb ? nullptr : m_pPartPage;
        else
            pages = upcb ? m_pUBMPPage : m_pLBMPPage;
        if (!pages)
            return Blank(mode, data, false);
        std::uint8_t* built[4];
        // Each socket's result lies in its own m_pPageBuf and is overwritten by the next page
        // built for that socket.
        for (int s = 0; s < 4; ++s)
            built[s] = Doubled(s, pages[s]);
        return PerDut(mode, data, built);
    }
    if (m_page_size != 1024 && m_page_size != 2048)
        return UnsupportedPageSize();

    // Large pages need just two pages: page 0 combines control and partition sectors, page 1 holds
    // the map.
    if (page >= 2)
        return Blank(mode, data, false);
    std::uint8_t* built[4];
    for (int s = 0; s < 4; ++s) {
        if (page == 1) {
            built[s] = MapSectorPage(s, upcb ? m_pUBMPPage[s] : m_pLBMPPage[s]);
            continue;
        }
        const std::uint8_t* ctl = upcb ? m_pUPCBPage[s] : m_pLPCBPage[s];
        const std::uint8_t* part = upcb ? nullptr : m_pPartPage[s];
        // Sectors 0-1 repeat the control page and 2-3 the partition page, each with the matching
        // spare chunk. For the UPCB the partition pointers are null, which Assemble leaves at
        // 0xFF.
        const std::uint8_t* const sectors[4] = {ctl, ctl, part, part};
        const std::uint8_t* const chunks[4] = {ctl + 0x800, ctl + 0x800, part ? part + 0x800 : nullptr,
                                               part ? part + 0x800 : nullptr};
        built[s] = Assemble(s, sectors, chunks);
    }
    PerDut(mode, data, built);
}
