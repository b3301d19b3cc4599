#include "bbm/schemes/direct/BBMgr_PAN_No_Map.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {

struct BootArea {
    std::uint32_t page_size;  // main area, bus words
    std::uint32_t pages_per_blk;
    std::uint32_t area_blocks;
    std::uint32_t pool_blocks;
};

// Searched in order; the first row of the device's geometry counts.
constexpr BootArea findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

}  // namespace

BBMgrPAN_No_Map::BBMgrPAN_No_Map(const SchemeArgs& args) : BadBlockMgr(args)
{
    for (const BootArea& row : findNumBootBlocks) {
        if (row.page_size == m_page_size && row.pages_per_blk == m_pages_per_blk) {
            m_dwAreaBlocks = row.area_blocks;
            m_dwPoolBlocks = row.pool_blocks;
            break;
        }
    }
    if (m_dwAreaBlocks == 0)
        Raise(40, __LINE__, "Device with these parameters is not found in table");
    for (u32*& map : m_dwBlockMap)
        map = new (std::nothrow) u32[m_dwAreaBlocks];
}

BBMgrPAN_No_Map::~BBMgrPAN_No_Map()
{
    dbgprintf("%s: dtor\n", m_name);
    for (u32* map : m_dwBlockMap)
        delete[] map;
}

void BBMgrPAN_No_Map::Initialize()
{
    BadBlockMgr::Initialize();
    // The pool and the map must lie on the device.
    if (m_dwAreaBlocks > m_dev_blocks)
        Raise(553, __LINE__, "Boot area exceeds device size.");
    for (u32*& map : m_dwBlockMap)
        if (!map)
            Raise(553, __LINE__, "Unable to allocate the block maps");
    for (u32 b = m_dwAreaBlocks - m_dwPoolBlocks; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
}

BBMgrPAN_No_Map::u32 BBMgrPAN_No_Map::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dwAreaBlocks - m_dwPoolBlocks);
}

void BBMgrPAN_No_Map::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical < m_dwAreaBlocks && m_dwBlockMap[s] ? m_dwBlockMap[s][logical] : 0xFFFFFFFF;
}

bool BBMgrPAN_No_Map::OverLimit(int s, char* line, std::size_t size)
{
    if (m_bad_blk_num[s] <= m_dwPoolBlocks)
        return false;
    std::snprintf(line, size, "Too many bad blocks in SKT%d (%d bad blks)", static_cast<int>(SocketNumChange(s + 1)),
                  static_cast<int>(m_bad_blk_num[s]));
    return true;
}

void BBMgrPAN_No_Map::MapSocket(int s)
{
    const u32 a = m_dwAreaBlocks;
    const u32 data_blocks = a - m_dwPoolBlocks;
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const u32 count = m_bad_blk_num[s];
    u32 k = 0;  // bad data blocks so far
    for (u32 j = 0; j < a; ++j) {
        m_dwBlockMap[s][j] = j;
        bool bad = false;
        for (u32 i = 0; i < count; ++i)
            bad |= list[i].bad_block == j;
        if (j >= data_blocks || !bad)
            continue;
        // The (k+1)-th good pool block from the top of the area.
        std::int64_t h = std::int64_t(a) - 1 - k;
        for (u32 i = count; i-- > 0;)
            if (list[i].bad_block < a && list[i].bad_block >= h)
                --h;
        ++k;
        if (h < std::int64_t(data_blocks))
            Raise(40, __LINE__, "Too many bad blocks in Device");
        m_dwBlockMap[s][j] = static_cast<u32>(h);
    }
}

int BBMgrPAN_No_Map::BadBlocksReadNotify()
{
    int result = BadBlockMgr::BadBlocksReadNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        char line[96];
        if (OverLimit(s, line, sizeof line)) {
            m_api_p->EvtLogPost(line);
            if (m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(6), static_cast<u8>(1u << s), 0, 0) == 0)
                result = 1;
        }
        MapSocket(s);
    }
    return result;
}

BBM_REGISTER(127, "PAN No Map style", BBMgrPAN_No_Map)
