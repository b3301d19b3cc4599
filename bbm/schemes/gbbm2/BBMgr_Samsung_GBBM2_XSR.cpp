/*
 * Serves three special blocks per socket with a partition page in the LPCB block. The overrides
 * here supply the partition page and the small-page spare, while PageDataGet puts the finished
 * buffers together according to page size and bus width. On 1024-word pages each assembled page
 * also gets its sector codes, as the last step before delivery.
 */
#include "bbm/schemes/gbbm2/BBMgr_Samsung_GBBM2_XSR.h"

#include <cstring>

#include "bbm/registry.h"
#include "bbm/schemes/gbbm2/xsr_ecc.h"
#include "platform/dbgcon.h"

BBM_REGISTER(262, "Samsung GBBM2 XSR", BBMgr_Samsung_GBBM2_XSR)

BBMgr_Samsung_GBBM2_XSR::BBMgr_Samsung_GBBM2_XSR(const SchemeArgs& args) : BBMgr_GBBM2(args)
{
    dbgprintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
    m_layout.dtor_text = "BBMgr_Samsung_GBBM2_XSR: dtor\n";
    m_read_os = false;
    m_with_part = true;
    m_lbmp_version = 0;
}

void BBMgr_Samsung_GBBM2_XSR::ReadLeadingSettings()
{
    dbgprintf("OK1\n");
    InitializePartInfo();
    dbgprintf("OK1\n");
}

void BBMgr_Samsung_GBBM2_XSR::InitializePartInfo()
{
    m_parts.Read(*this, XsrPartitions::COUNT_FIRST_PLUS_PLACED, true);
}

// Just the 16-bit small page differs, where the marks replace the fields of the base layout.
void BBMgr_Samsung_GBBM2_XSR::SetSpare(std::uint8_t* page, std::uint8_t kind)
{
    if (m_page_size == 512 && m_dev_width == 16)
        return SetSpareWide512(page + m_mainarea_sz_bytes);
    BBMgr_GBBM2::SetSpare(page, kind);
}

// The main area starts as zeros, unlike the other pages, which start as 0xFF; the spare keeps the
// erased value.
void BBMgr_Samsung_GBBM2_XSR::ClearPartPage(int s)
{
    std::memset(m_pPartPage[s], 0x00, m_mainarea_sz_bytes);
    std::memset(m_pPartPage[s] + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
}

void BBMgr_Samsung_GBBM2_XSR::BuildPartPage(int s)
{
    // Five letters padded with zeros to the eight bytes of the signature field.
    static const char kSignature[8] = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};
    m_parts.WritePage(m_pPartPage[s], m_mainarea_sz_bytes, kSignature, 0x00011000, 0x00, m_pPartEntry);
}

// Expects a page from Assemble, whose size check guarantees the four sectors and the chunks up to
// 0x83F that are touched here.
void BBMgr_Samsung_GBBM2_XSR::AddSectorCodes(std::uint8_t* page)
{
    // The exchange is done on a copy because it matters to the code calculation alone; the page
    // goes out in its own order. A group 11 22 33 44 enters the calculation as 33 44 11 22.
    std::uint8_t copy[2048];
    std::memcpy(copy, page, sizeof copy);
    for (std::size_t i = 0; i < sizeof copy; i += 4) {
        std::swap(copy[i], copy[i + 2]);
        std::swap(copy[i + 1], copy[i + 3]);
    }
    for (int j = 0; j < 4; ++j) {
        std::uint8_t e[3];
        XsrEccGenM(copy + 512 * j, e, false);
        std::uint8_t* chunk = page + 0x800 + 16 * j;
        // The code bytes are stored in the order 1, 0, 2.
        chunk[8] = e[1];
        chunk[9] = e[0];
        // Byte 11 moves to byte 10 before the third code byte overwrites it, so these two lines
        // cannot change places.
        chunk[10] = chunk[11];
        chunk[11] = e[2];
    }
}

void BBMgr_Samsung_GBBM2_XSR::PageDataGet(std::uint32_t log, std::uint32_t page, DATA_MODE_E& mode,
                                          std::uint8_t* data[4], ImagePageInfo& window)
{
    if (log < m_dwUserBlocks && page < m_pages_per_blk)
        return BadBlockMgr::PageDataGet(log, page, mode, data, window);
    // The order is UPCB#1 at 0, UPCB#2 at 1 and LPCB at 2. UPCB#2 is delivered blank below, so any
    // index other than 0 after that means the LPCB.
    const std::uint32_t k = SpecialIndex(log, page);
    if (log == 511)
        dbgprintf("block_num = 511, blk_num = %u\n", static_cast<unsigned>(k));
    if (k == 1)
        return Blank(mode, data, false);

    if (m_page_size == 512) {
        const bool upcb = k == 0;
        if (m_dev_width == 8) {
            std::uint8_t* const* pages = nullptr;
            // Control page in 0-1, partition page in 2-3 (blank for the UPCB), map page from 4 to
            // the end of the block.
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
        // Two sectors fit in a 16-bit page, so control, partition and map pages take pages 0, 1
        // and 2-3, and the rest of the block is blank.
        if (page >= 4)
            return Blank(mode, data, true);
        std::uint8_t* const* pages = nullptr;
        if (page == 0)
            pages = upcb ? m_pUPCBPage : m_pLPCBPage;
        else if (page == 1)
            pages = upcb ? nullptr : m_pPartPage;
        else
            pages = upcb ? m_pUBMPPage : m_pLBMPPage;
        if (!pages)
            return Blank(mode, data, false);
        std::uint8_t* built[4];
        for (int s = 0; s < 4; ++s)
            built[s] = Doubled(s, pages[s]);
        return PerDut(mode, data, built);
    }
    if (m_page_size != 1024) {
        if (m_page_size == 2048 || m_page_size == 256)
            return Raise(552, __LINE__, "Under development.");
        return UnsupportedPageSize();
    }

    if (page >= 2)
        return Blank(mode, data, false);
    // Marks of the second sector pair of the UPCB#1 control page.
    std::uint8_t marked_sector[512];
    std::memset(marked_sector, 0xFF, sizeof marked_sector);
    const std::uint8_t kSectorMark[4] = {0x01, 0xF8, 0x00, 0x00};
    // Used for sectors 2 and 3, the mark ends up at page bytes 0x404 and 0x604.
    std::memcpy(marked_sector + 4, kSectorMark, 4);
    std::uint8_t marked_chunk[16];
    std::memset(marked_chunk, 0xFF, sizeof marked_chunk);
    marked_chunk[4] = 0xFE;

    std::uint8_t* built[4];
    for (int s = 0; s < 4; ++s) {
        if (page == 1) {
            // The second sector pair then holds the four map header bytes and 0xFF, with the map
            // page's first spare chunk behind all four sectors.
            built[s] = MapSectorPage(s, k == 0 ? m_pUBMPPage[s] : m_pLBMPPage[s]);
        } else if (k == 0) {
            const std::uint8_t* ctl = m_pUPCBPage[s];
            const std::uint8_t* const sectors[4] = {ctl, ctl, marked_sector, marked_sector};
            const std::uint8_t* const chunks[4] = {ctl + 0x800, ctl + 0x800, marked_chunk, marked_chunk};
            built[s] = Assemble(s, sectors, chunks);
        } else {
            // Same sector layout as the UPCB page, with the partition page in place of the marked
            // sectors.
            const std::uint8_t* ctl = m_pLPCBPage[s];
            const std::uint8_t* part = m_pPartPage[s];
            const std::uint8_t* const sectors[4] = {ctl, ctl, part, part};
            const std::uint8_t* const chunks[4] = {ctl + 0x800, ctl + 0x800, part + 0x800, part + 0x800};
            built[s] = Assemble(s, sectors, chunks);
        }
        // Must follow the assembly: the codes cover the final content of each sector and replace
        // bytes 8-11 of the chunks just copied in.
        AddSectorCodes(built[s]);
    }
    PerDut(mode, data, built);
}
