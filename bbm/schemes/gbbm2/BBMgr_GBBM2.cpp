#include "bbm/schemes/gbbm2/BBMgr_GBBM2.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(33, "Samsung GBBM2", BBMgr_GBBM2)

BBMgr_GBBM2::BBMgr_GBBM2(const SchemeArgs& args) : GBBM2Family(args)
{
    m_layout.dtor_text = "BBMgr_GBBM2: dtor\n";
    m_layout.specials = 3;
    m_layout.upward[0] = m_first_UPCB_blk;
    m_layout.upward[1] = m_second_UPCB_blk;
    m_layout.n_upward = 2;
    m_layout.downward[0] = m_first_LPCB_blk;
    m_layout.n_downward = 1;
    m_layout.logical[0] = m_first_UPCB_blk;
    m_layout.logical[1] = m_second_UPCB_blk;
    m_layout.logical[2] = m_first_LPCB_blk;
}

void BBMgr_GBBM2::Initialize()
{
    ReadLeadingSettings();
    std::uint32_t unlocked = 0;
    ReadUnlockedAndBaseInit(unlocked);
    AllocatePages(m_with_part, false);

    char line[96];
    m_usRBAStartNo = Setting(m_spec_func_RBA_start, __LINE__);
    m_usRBABlkAmount = Setting(m_spec_func_RBA_size, __LINE__);
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", static_cast<unsigned>(m_usRBAStartNo),
                  static_cast<unsigned>(m_usRBABlkAmount));
    m_api_p->EvtLogPost(line);
    m_usUBAStartNo = Setting(m_spec_func_UBA_start, __LINE__);
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%u", static_cast<unsigned>(m_usUBAStartNo));
    m_api_p->EvtLogPost(line);
    if (m_read_os) {
        // The OS area is the driver's business; only its presence is required.
        Setting("OS: Start block", __LINE__);
        Setting("OS: Number of blocks", __LINE__);
    }
    m_UnlockedAreaStartBlk = unlocked;
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%u", static_cast<unsigned>(m_UnlockedAreaStartBlk));
    m_api_p->EvtLogPost(line);
    ReadExtraSettings();

    CheckAreas();
    EnableSpecialBlocks();
}

std::uint32_t BBMgr_GBBM2::NumBlocksReadGet()
{
    return m_dwUserBlocks;
}

void BBMgr_GBBM2::SetSpare(std::uint8_t* page, std::uint8_t kind)
{
    std::uint8_t* spare = page + m_page_size * m_dev_word_size;
    if (m_page_size == 512) {
        if (m_dev_width == 8)
            SetSpareAreaValues(page, spare, kind);
        else
            std::memset(spare, 0xFF, m_spare_sz_bytes);
    } else if (m_page_size == 1024 || m_page_size == 2048) {
        SetSpareAreaValuesLargeDW(page, spare, kind);
    } else {
        UnsupportedPageSize();
    }
}

void BBMgr_GBBM2::BuildSocketPages(int s)
{
    const bool swap = SwapNeeded();
    auto finish = [&](std::uint8_t* page, std::uint8_t kind) {
        SetSpare(page, kind);
        if (swap)
            SwapPage(page);
    };
    BuildControlPage(m_pUPCBPage[s], "ULOCKPCH", m_second_UPCB_blk[s]);
    finish(m_pUPCBPage[s], KIND_UPCB);
    if (m_with_part) {
        BuildPartPage(s);
        finish(m_pPartPage[s], KIND_PART);
    }
    BuildControlPage(m_pLPCBPage[s], "LOCKPCHD", m_first_LPCB_blk[s]);
    finish(m_pLPCBPage[s], KIND_LPCB);
    BuildMapPage(m_pUBMPPage[s], s, m_UnlockedAreaStartBlk, m_usRBAStartNo, 1);
    finish(m_pUBMPPage[s], KIND_UBMP);
    BuildMapPage(m_pLBMPPage[s], s, 0, m_UnlockedAreaStartBlk, m_lbmp_version);
    finish(m_pLBMPPage[s], KIND_LBMP);
}

int BBMgr_GBBM2::PCBBufferGenerate()
{
    if (m_with_part)
        BuildPartEntries();
    const int r = CalculateReplacementBlks();
    if (r)
        return r;
    int result = 0;
    for (int s = 0; s < 4; ++s) {
        std::memset(m_pUBMPPage[s], 0xFF, m_dwPageBytes);
        std::memset(m_pLBMPPage[s], 0xFF, m_dwPageBytes);
        if (m_with_part)
            ClearPartPage(s);
        if (MapTableTooSmall(s, result))
            continue;
        BuildSocketPages(s);
    }
    return result;
}

void BBMgr_GBBM2::PageDataGet(std::uint32_t log, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                              ImagePageInfo& window)
{
    if (log < m_dwUserBlocks && page < m_pages_per_blk)
        return BadBlockMgr::PageDataGet(log, page, mode, data, window);
    const std::uint32_t k = SpecialIndex(log, page);

    if (m_page_size == 512) {
        std::uint8_t* const* pages = nullptr;
        if (k == 1 || (k == 0 && (page == 2 || page == 3)))
            return Blank(mode, data, false);
        if (k == 2 && (page == 2 || page == 3))
            return BadBlockMgr::PageDataGet(m_dwUserBlocks + 2, page, mode, data, window);
        if (page < 2)
            pages = k == 0 ? m_pUPCBPage : m_pLPCBPage;
        else
            pages = k == 0 ? m_pUBMPPage : m_pLBMPPage;
        return PerDut(mode, data, pages);
    }
    if (m_page_size != 1024)
        return m_page_size == 2048 ? Raise(552, __LINE__, "Under development.") : UnsupportedPageSize();

    if (k == 1 || page >= 2)
        return Blank(mode, data, false);
    std::uint8_t* built[4] = {};
    std::uint8_t* image = nullptr;
    if (k == 2 && page == 0) {
        DATA_MODE_E m;
        std::uint8_t* img[4] = {};
        BadBlockMgr::PageDataGet(m_dwUserBlocks + 2, 0, m, img, window);
        image = img[0];
    }
    for (int s = 0; s < 4; ++s) {
        if (page == 1) {
            built[s] = MapSectorPage(s, k == 0 ? m_pUBMPPage[s] : m_pLBMPPage[s]);
            continue;
        }
        const std::uint8_t* ctl = k == 0 ? m_pUPCBPage[s] : m_pLPCBPage[s];
        const std::uint8_t* from = image;
        const std::uint8_t* const sectors[4] = {ctl, ctl, from ? from + 0x400 : nullptr, from ? from + 0x600 : nullptr};
        const std::uint8_t* const chunks[4] = {ctl + 0x800, ctl + 0x800, from ? from + 0x820 : nullptr,
                                               from ? from + 0x830 : nullptr};
        built[s] = Assemble(s, sectors, chunks);
    }
    PerDut(mode, data, built);
}
