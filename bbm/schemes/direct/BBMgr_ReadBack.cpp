#include "bbm/schemes/direct/BBMgr_ReadBack.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_ReadBack::~BBMgr_ReadBack()
{
    if (m_pSpecialBBmark)
        m_api_p->MemFree(m_pSpecialBBmark);
    dbgprintf("BBMgr_ReadBack: dtor\n");
}

void BBMgr_ReadBack::Post(const char* format, ...) const
{
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_api_p->EvtLogPost(line);
}

bool BBMgr_ReadBack::Listed(int s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

void BBMgr_ReadBack::Initialize()
{
    PostBanner();
    BadBlockMgr::Initialize();
    const Settings settings = ReadSettings();
    TakeWindow(settings);
    TakeMarkStyle(settings);
    PostPlan();
}

void BBMgr_ReadBack::PostBanner() const
{
    const std::string bangs(58, '!');
    m_api_p->EvtLogPost("BBMgr_ReadBack::Initialize()\n");
    m_api_p->EvtLogPost(("\n" + bangs + "\n").c_str());
    m_api_p->EvtLogPost("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    m_api_p->EvtLogPost("If you machine get dead while read or verify, Please ask Veltrane Algo Engineer\n");
    m_api_p->EvtLogPost(
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
    m_api_p->EvtLogPost("\nAnd, it's prefered to close the 'partial download' feature\n");
    m_api_p->EvtLogPost((bangs + "\n\n").c_str());
}

BBMgr_ReadBack::Settings BBMgr_ReadBack::ReadSettings() const
{
    Settings s;
    u32 v = 0;
    s.read_bad_blocks = m_api_p->SFValueGet("BBM RB: Read Bad Blocks", &v) && v != 0;
    v = 0;
    s.move_blocks = m_api_p->SFValueGet("BBM RB: Move Read Blocks", &v) && v != 0;
    m_api_p->SFValueGet("BBM RB: Read Chip Blocks From", &s.first_block);
    m_api_p->SFValueGet("BBM RB: Total Read Blocks", &s.total_blocks);
    m_api_p->SFValueGet("BBM RB: BB Mark Style", &s.mark_style);
    if (s.mark_style != 0)
        s.mark_location_given = m_api_p->SFValueGet("BBM RB: BB Mark Location", &s.mark_location) != 0;
    return s;
}

// The window of chip blocks read, F and T: a first block or a count that
// does not fit the device (moved blocks) or the image (blocks in place)
// falls back to block 0 and the blocks up to the end.
void BBMgr_ReadBack::TakeWindow(const Settings& s)
{
    const u32 d = m_dev_blocks;
    const u32 img = m_img_blocks;
    m_bReadBadBlocks = s.read_bad_blocks;
    m_bMoveBlocks = s.move_blocks;
    m_dwTotalBlocks = std::min(d, img);
    m_dwFirstChipBlock = s.first_block < (m_bMoveBlocks ? d : m_dwTotalBlocks) ? s.first_block : 0;
    const u32 f = m_dwFirstChipBlock;
    const u32 v = s.total_blocks;
    if (m_bMoveBlocks) {
        const bool fits = v != 0 && v <= img && std::uint64_t(f) + v <= d;
        m_dwTotalBlocks = std::min(fits ? v : d - f, img);
    } else {
        const bool fits = v != 0 && std::uint64_t(f) + v <= m_dwTotalBlocks;
        m_dwTotalBlocks = fits ? v : m_dwTotalBlocks - f;
    }
}

// A mark style other than 0 is the code of a mark at the location given in
// the spare area: a table of that one entry.
void BBMgr_ReadBack::TakeMarkStyle(const Settings& s)
{
    m_bDefaultMarkStyle = s.mark_style == 0;
    if (s.mark_style == 0)
        return;
    if (!s.mark_location_given)
        Raise(553, __LINE__, "'BBM RB: BB Mark Location' missed");
    const u32 loc = s.mark_location;
    if (loc >= m_spare_sz)
        Raise(553, __LINE__, "'BBM RB: BB Mark Location' has bad value");
    const u32 entries = m_spare_sz + 10;
    if (!m_pSpecialBBmark)
        m_pSpecialBBmark = static_cast<u16*>(m_api_p->MemAlloc(2 * entries));
    if (!m_pSpecialBBmark)
        Raise(553, __LINE__, "Unable to allocate the bad block mark table");
    for (u32 i = 0; i < entries; ++i)
        m_pSpecialBBmark[i] = i < loc ? u16(BBMARK_IGNORE) : i == loc ? u16(s.mark_style) : u16(BBMARK_END);
    Post("BB mark located at #%dth of spare area, style is 0x%X\n", static_cast<int>(loc), s.mark_style);
}

void BBMgr_ReadBack::PostPlan() const
{
    const u32 f = m_dwFirstChipBlock;
    const u32 t = m_dwTotalBlocks;
    m_api_p->EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
    m_api_p->EvtLogPost("This BBM will work as below information: \n");
    if (m_bReadBadBlocks) {
        m_api_p->EvtLogPost("As enabled to read the bad block, Please pay attention to the below settings:\n");
        m_api_p->EvtLogPost("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        m_api_p->EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    Post("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is meaningless\n",
         static_cast<int>(f), static_cast<int>(f + t - 1));
    if (m_bMoveBlocks)
        Post("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
             static_cast<int>(f), static_cast<int>(f + t - 1), static_cast<int>(t - 1));
    else
        Post("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
             static_cast<int>(f), static_cast<int>(f + t - 1));
    m_api_p->EvtLogPost(
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n");
}

BBMgr_ReadBack::u32 BBMgr_ReadBack::NumBlocksProgGet()
{
    return m_bMoveBlocks ? m_dwTotalBlocks : std::min(m_dev_blocks, m_img_blocks);
}

void BBMgr_ReadBack::BlockNumTranslate(u32 logical, u32 phys[4])
{
    const u32 chip = ChipBlock(logical);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = chip;
        if (!m_bReadBadBlocks && Listed(s, chip)) {
            phys[s] = 0;
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", s, static_cast<int>(logical));
        }
    }
}

void BBMgr_ReadBack::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window)
{
    // The page's place in the window; it must lie wholly inside it.
    const std::uint64_t offset = (std::uint64_t(block) * m_pages_per_blk + page) * m_page_sz_bytes;
    const std::uint64_t win_bytes =
        window.end_data_p >= window.beg_data_p ? std::uint64_t(window.end_data_p - window.beg_data_p) + 1 : 0;
    if (offset < window.beg_offset_lo || offset - window.beg_offset_lo + m_page_sz_bytes > win_bytes)
        Raise(40, __LINE__, nullptr);
    data = window.beg_data_p + (offset - window.beg_offset_lo);
    const u32 f = m_dwFirstChipBlock;
    const u32 t = m_dwTotalBlocks;
    if (!m_bMoveBlocks && (block < f || block - f >= t)) {
        if (page == 0)
            dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(block));
        data = nullptr;
    } else if (m_bMoveBlocks && block >= t) {
        if (page == 0)
            dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(block));
        data = nullptr;
    }
    if (m_bReadBadBlocks || !data)
        return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (Listed(s, ChipBlock(block))) {
            if (page == 0)
                dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", s, static_cast<int>(block));
            data = nullptr;
            return;
        }
    }
}

void BBMgr_ReadBack::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    u8* p = nullptr;
    PageDataGetRead(block, page, p, window);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = p;
}

BBM_REGISTER(140, "BBM_ReadBack", BBMgr_ReadBack)
