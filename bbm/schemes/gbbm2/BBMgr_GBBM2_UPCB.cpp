/*
 * Serves special blocks whose large pages start from the content of the image and get the
 * generated control data laid on top. ReadExtraSettings decides where the image keeps the LPCB
 * page; PageDataGet uses that choice for programming and PageDataGetRead for reading back. Small
 * pages go to the BBMgr_GBBM2 base, and map pages are built without the image.
 */
#include "bbm/schemes/gbbm2/BBMgr_GBBM2_UPCB.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"

BBM_REGISTER(28, "Samsung GBBM2_UPCB", BBMgr_GBBM2_UPCB)

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(const SchemeArgs& args) : BBMgr_GBBM2(args)
{
    m_layout.dtor_text = "BBMgr_GBBM2_UPCB: dtor\n";
}

// A value above 2 is logged and replaced by LPCB_AFTER_UPCB, so the later comparisons see one of
// the three known locations.
void BBMgr_GBBM2_UPCB::ReadExtraSettings()
{
    m_LPCB_Location = Setting("LPCB location in image file", __LINE__);
    char line[96];
    switch (m_LPCB_Location) {
    case LPCB_AFTER_UPCB:
        m_api_p->EvtLogPost("m_LPCB_Location=0, Next block after UPCB#2");
        break;
    case LPCB_DEVICE_END:
        m_api_p->EvtLogPost("m_LPCB_Location=1, Last block of device image");
        break;
    case LPCB_DEVICE_END_DLL:
        m_api_p->EvtLogPost("m_LPCB_Location=2, Last block of device image (DLL handle)");
        break;
    default:
        std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %u is larger than 2",
                      static_cast<unsigned>(m_LPCB_Location));
        m_api_p->EvtLogPost(line);
        m_LPCB_Location = LPCB_AFTER_UPCB;
        break;
    }
}

std::uint32_t BBMgr_GBBM2_UPCB::NumBlocksReadGet()
{
    return m_dwUserBlocks + 3;
}

void BBMgr_GBBM2_UPCB::SetSpare(std::uint8_t* page, std::uint8_t kind)
{
    // Small pages carry the 16-byte layout on either bus width.
    if (m_page_size == 512)
        return SetSpareAreaValues(page, page + m_mainarea_sz_bytes, kind);
    BBMgr_GBBM2::SetSpare(page, kind);
}

// The image page is copied first and the control data second; the other order would lose the
// control data. Main bytes 0-0x3FF and spare bytes 0x800-0x81F come from ctl, while 0x400-0x7FF
// and everything from 0x820 on stay as in the image.
std::uint8_t* BBMgr_GBBM2_UPCB::Overlay(int s, const std::uint8_t* src, const std::uint8_t* ctl)
{
    CheckAssemblyFits();
    std::uint8_t* out = m_pPageBuf[s];
    std::memcpy(out, src, m_dwPageBytes);
    std::memcpy(out, ctl, 512);
    std::memcpy(out + 0x200, ctl, 512);
    std::memcpy(out + 0x800, ctl + 0x800, 16);
    std::memcpy(out + 0x810, ctl + 0x800, 16);
    return out;
}

void BBMgr_GBBM2_UPCB::PageDataGet(std::uint32_t log, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                   ImagePageInfo& window)
{
    if (log < m_dwUserBlocks && page < m_pages_per_blk)
        return BadBlockMgr::PageDataGet(log, page, mode, data, window);
    // Called ahead of the page-size branches so that a block or page out of range is refused for
    // every geometry.
    const std::uint32_t k = SpecialIndex(log, page);
    if (m_page_size == 512)
        return BBMgr_GBBM2::PageDataGet(log, page, mode, data, window);
    if (m_page_size == 256)
        return Raise(552, __LINE__, "Under development.");
    if (m_page_size != 1024 && m_page_size != 2048)
        return UnsupportedPageSize();

    if (page >= 2)
        return Blank(mode, data, true);
    std::uint8_t* built[4];
    if (page == 1) {
        // Index 2 is the LPCB and gets the LBMP page; both UPCB blocks get the same UBMP page.
        for (int s = 0; s < 4; ++s)
            built[s] = MapSectorPage(s, k == 2 ? m_pLBMPPage[s] : m_pUBMPPage[s]);
        return PerDut(mode, data, built);
    }

    // Page 0: the control page laid over the image's page.
    DATA_MODE_E m;
    std::uint8_t* src[4] = {};
    // The UPCB blocks lie in the image at their own logical number. An LPCB at the device end is
    // fetched as block m_dev_blocks - 1, which ImagePage refuses if the image is shorter: with
    // 1024 device blocks and 1000 image blocks, block 1023 raises error 40.
    if (k < 2)
        BadBlockMgr::PageDataGet(log, 0, m, src, window);
    else if (m_LPCB_Location == LPCB_AFTER_UPCB)
        BadBlockMgr::PageDataGet(m_dwUserBlocks + 2, 0, m, src, window);
    else
        PageDataGetExtra(m_dev_blocks - 1, 0, m, src, window);
    const bool swapped = SwapNeeded();
    for (int s = 0; s < 4; ++s) {
        built[s] = Overlay(s, src[0], k == 2 ? m_pLPCBPage[s] : m_pUPCBPage[s]);
        if (k == 1) {
            // UPCB#2's copy names its twin, UPCB#1.
            std::uint16_t twin = static_cast<std::uint16_t>(m_first_UPCB_blk[s]);
            // The number must match the byte order of the page around it. Block 1000 is 0x03E8 and
            // is stored as E8 03, or as 03 E8 when swapped.
            if (swapped)
                twin = codes::Swap16(twin);
            // Offset 522 is 512 + 10, the same field in the second control sector. The change is
            // made in the assembled copy, so the stored UPCB page stays as it is for UPCB#1.
            codes::Store16LE(built[s] + 10, twin);
            codes::Store16LE(built[s] + 522, twin);
        }
    }
    PerDut(mode, data, built);
}

// Gives one expected page for all sockets, the first pointer of the four. Location 2 takes the
// normal path here although PageDataGet programs it from the device end.
void BBMgr_GBBM2_UPCB::PageDataGetRead(std::uint32_t log, std::uint32_t page, std::uint8_t*& data,
                                       ImagePageInfo& window)
{
    DATA_MODE_E mode;
    std::uint8_t* pages[4] = {};
    if (m_LPCB_Location == LPCB_DEVICE_END && log == m_dwUserBlocks + 2)
        PageDataGetExtra(m_dev_blocks - 1, page, mode, pages, window);
    else
        BadBlockMgr::PageDataGet(log, page, mode, pages, window);
    data = pages[0];
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(std::uint32_t log, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                        ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    // The pointer leads into the host's window or to m_pExtraPage, which the next fetch from
    // outside the window overwrites; use it before then.
    std::uint8_t* p = ImagePage(log, page, window);
    for (int s = 0; s < 4; ++s)
        data[s] = p;
}
