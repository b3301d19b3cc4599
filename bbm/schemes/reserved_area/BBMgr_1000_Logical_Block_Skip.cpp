/*
 * Translates logical blocks by arithmetic alone: the zone and a first candidate come from the
 * logical number, then the candidate moves up past the socket's bad blocks. The Layout chosen at
 * construction decides the zone formula, the block count and whether bad blocks are limited per
 * zone. The zone count must be set before any of these are used.
 */
#include "bbm/schemes/reserved_area/BBMgr_1000_Logical_Block_Skip.h"

#include <algorithm>
#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(21, "1000 Logical Block Skip", BBMgr_1000_Logical_Block_Skip)

namespace {

const BBMgr_1000_Logical_Block_Skip::Layout kFirst = {true, true, "BBMgr_1000_Logical_Block_Skip: dtor\n"};
}  // namespace

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(const SchemeArgs& args)
    : BBMgr_1000_Logical_Block_Skip(kFirst, args)
{
    m_usZones = static_cast<std::uint16_t>(m_dev_blocks >> 10);
    // Option of the product's boards: the factory mark read at word 53.
    TakeMarkPlace({{1, 53}}, 2048, __LINE__, m_src_file);
}

// Only the pointer to the layout is kept, and the destructor still reads it, so the layout must
// outlive the object.
BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(const Layout& layout, const SchemeArgs& args)
    : BadBlockMgr(args), m_usZones(0), m_layout(&layout)
{}

BBMgr_1000_Logical_Block_Skip::~BBMgr_1000_Logical_Block_Skip()
{
    dbgprintf("%s", m_layout->dtor);
}

void BBMgr_1000_Logical_Block_Skip::Initialize()
{
    // The other layout has its zone count set in the public constructor; here it is still 0. Fewer
    // than 1024 blocks give no zone and are refused.
    if (!m_layout->first_zone_extra)
        m_usZones = static_cast<std::uint16_t>(m_dev_blocks >> 10);
    if (m_usZones == 0)
        Raise(553, __LINE__, "Device does not contain the correct number of blocks for this method");
    BadBlockMgr::Initialize();
}

std::uint32_t BBMgr_1000_Logical_Block_Skip::NumBlocksProgGet()
{
    // With 2048 blocks there are 2 zones, so 47 blocks are kept back and 2001 remain, or 48 and
    // 2000 without the extra block.
    const std::uint32_t kept = kSparePerZone * m_usZones - (m_layout->first_zone_extra ? 1 : 0);
    return std::min(m_img_blocks, m_dev_blocks - kept);
}

std::uint32_t BBMgr_1000_Logical_Block_Skip::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgr_1000_Logical_Block_Skip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    std::uint32_t zone, cand;
    if (m_layout->first_zone_extra) {
        // Logical 1000 stays in zone 0, while 1001 gives zone 1 and candidate 1001 + 24 - 1 =
        // 1024, the zone's first block.
        zone = logical == 0 ? 0 : (logical - 1) / 1000;
        cand = zone == 0 ? logical : logical + kSparePerZone * zone - 1;
    } else {
        zone = logical / 1000;
        cand = logical + kSparePerZone * zone;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint64_t lo = std::uint64_t(kZoneBlocks) * zone, cur = cand;
        // Each round counts bad blocks only in the newly covered range, so none is counted twice.
        // With 2 and 4 bad, logical 3 moves to 4, then to 5. The list needs no order.
        for (;;) {
            std::uint32_t k = 0;
            for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j) {
                const std::uint32_t b = m_bad_blk_list[s][j].bad_block;
                if (b >= lo && b <= cur)
                    ++k;
            }
            if (k == 0)
                break;
            lo = cur + 1;
            cur += k;
        }
        phys[s] = static_cast<std::uint32_t>(cur);
        if (cur >= m_dev_blocks)
            Raise(40, __LINE__, nullptr);
    }
}

int BBMgr_1000_Logical_Block_Skip::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base || !m_layout->zone_limit)
        return base;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (std::uint32_t z = 0; z < m_usZones; ++z) {
            std::uint32_t n = 0;
            for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j)
                if (m_bad_blk_list[s][j].bad_block / kZoneBlocks == z)
                    ++n;
            if (n <= kZoneLimit)
                continue;
            char line[80];
            std::snprintf(line, sizeof line, "Too many bad blocks in DUT%d (Zone %d: %d blks)", s + 1,
                          static_cast<int>(z), static_cast<int>(n));
            m_api_p->EvtLogPost(line);
            if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
                result = 1;
            // One report per socket is enough; the remaining sockets are still checked.
            break;
        }
    }
    return result;
}
