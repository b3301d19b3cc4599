#include "bbm/schemes/skip_custom/BBMgr_MODE4.h"

#include <algorithm>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(53, "Techsonic Mode4 style", BBMgr_MODE4)

namespace {

const ModeTableLayout kMode4 = {"NAND128MMODE4", 1, 19, false, "BBMgr_MODE4: dtor\n"};
}  // namespace

const char* const BBMgr_ModeTable::m_spec_func_offset = "device blocks offset";

void BBMgr_ModeTable::Initialize()
{
    BadBlockMgr::Initialize();
    const std::uint32_t page_bytes = (m_page_size + m_spare_sz) * m_dev_word_size;
    for (auto& page : m_pTablePage)
        if (!page)
            page = new std::uint8_t[page_bytes];

    std::uint32_t offset = 0;
    m_api_p->SFValueGet(m_spec_func_offset, &offset);
    // The image and the room for bad blocks must fit above the offset.
    if (std::uint64_t(offset) + m_blk_bad_max >= m_dev_blocks)
        Raise(553, __LINE__, "Parameter out of range: device blocks offset");
    m_dwDevBlocksOffset = offset;
    // The list of the most bad blocks a socket may have must fit the main area.
    if (Layout().list_offset + 2ull * m_blk_bad_max > m_mainarea_sz_bytes)
        Raise(553, __LINE__, "Bad block table does not fit the page");

    if (Layout().enable_table_block) {
        const std::uint32_t block = NumBlocksProgGet() - 1;
        m_api_p->BlockEnableSet(1, block, 1);
        m_api_p->BlockEnableSet(0, block, 1);
        m_api_p->BlockEnableCommit();
    }
}

std::uint32_t BBMgr_ModeTable::ImageBlocks() const
{
    return std::min(m_img_blocks, m_dev_blocks - m_dwDevBlocksOffset - m_blk_bad_max);
}

std::uint32_t BBMgr_ModeTable::NumBlocksProgGet()
{
    return m_dwDevBlocksOffset == 0 ? ImageBlocks() + 1 : ImageBlocks();
}

std::uint32_t BBMgr_ModeTable::NumBlocksReadGet()
{
    return ImageBlocks();
}

bool BBMgr_ModeTable::IsTableBlock(std::uint32_t logical)
{
    return m_dwDevBlocksOffset == 0 && logical == NumBlocksProgGet() - 1;
}

void BBMgr_ModeTable::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    if (IsTableBlock(logical))
        BlockNumTranslate(0, phys, 0);
    else
        BlockNumTranslate(logical + m_dwDevBlocksOffset + 1, phys, 0);
}

void BBMgr_ModeTable::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                  ImagePageInfo& window)
{
    if (block > NumBlocksProgGet() || page > m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    if (IsTableBlock(block)) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_pTablePage[s];
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

void BBMgr_ModeTable::BuildTablePage(int s)
{
    const ModeTableLayout& layout = Layout();
    std::uint8_t* p = m_pTablePage[s];
    std::memset(p, 0xFF, (m_page_size + m_spare_sz) * m_dev_word_size);
    std::memcpy(p, layout.tag, 13);
    p[13] = 0x00;
    const std::uint32_t n = m_bad_blk_num[s];
    p[16] = static_cast<std::uint8_t>(n + 1);
    p[17] = layout.count_bytes == 2 ? static_cast<std::uint8_t>((n + 1) >> 8) : 0x00;
    for (std::uint32_t i = 18; i < layout.list_offset; ++i)
        p[i] = 0x00;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t b = m_bad_blk_list[s][i].bad_block;
        p[layout.list_offset + 2 * i] = static_cast<std::uint8_t>(b);
        p[layout.list_offset + 2 * i + 1] = static_cast<std::uint8_t>(b >> 8);
    }
}

int BBMgr_ModeTable::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0)
        return result;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        BuildTablePage(s);
    return 0;
}

BBMgr_ModeTable::~BBMgr_ModeTable()
{
    for (auto& page : m_pTablePage) {
        delete[] page;
        page = nullptr;
    }
}

const ModeTableLayout& BBMgr_MODE4::Layout() const
{
    return kMode4;
}

BBMgr_MODE4::~BBMgr_MODE4()
{
    dbgprintf("%s", kMode4.dtor_text);
}
