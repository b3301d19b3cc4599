#include "bbm/schemes/direct/BBMgr_None_IgnoreBB.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
// Mark offset of the second mark position of 2048-word pages.
constexpr std::uint32_t kAltMarkOffset = 48;
}  // namespace

BBMgr_None_IgnoreBB::BBMgr_None_IgnoreBB(const SchemeArgs& args) : BadBlockMgr(args)
{
    TakeMarkPlace({{1, kAltMarkOffset}}, 2048, __LINE__, m_src_file);
}

BBMgr_None_IgnoreBB::~BBMgr_None_IgnoreBB()
{
    dbgprintf("BBMgr_None: dtor\n");
    for (u32* map : m_dwBlockMap)
        if (map)
            m_api_p->MemFree(map);
}

void BBMgr_None_IgnoreBB::Initialize()
{
    BadBlockMgr::Initialize();
    for (u32*& map : m_dwBlockMap) {
        if (!map)
            map = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
        if (!map)
            Raise(553, __LINE__, "Unable to allocate the block maps");
        for (u32 j = 0; j < m_dev_blocks; ++j)
            map[j] = j;
    }
}

BBMgr_None_IgnoreBB::u32 BBMgr_None_IgnoreBB::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks);
}

void BBMgr_None_IgnoreBB::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical < m_dev_blocks ? m_dwBlockMap[s][logical] : logical;
}

int BBMgr_None_IgnoreBB::BadBlocksReadNotify()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32* map = m_dwBlockMap[s];
        for (u32 j = 0; j < m_dev_blocks; ++j)
            map[j] = j;
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block < m_dev_blocks)
                map[m_bad_blk_list[s][i].bad_block] = 0;
    }
    return 0;
}

void BBMgr_None_IgnoreBB::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block == 0 || block >= m_dev_blocks)
        return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s][block] != 0)
            continue;
        mode = DATA_MODE_PER_DUT;
        data[s] = nullptr;
        if (page == 0)
            dbgprintf("   Drop Block %d, Skt %d\n", static_cast<int>(block), 4 - s);
    }
}

BBM_REGISTER(273, "None_IgnoreBB", BBMgr_None_IgnoreBB)
