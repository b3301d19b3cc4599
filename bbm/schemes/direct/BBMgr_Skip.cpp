/*
 * Spreads image blocks over each socket's good blocks. Both other entry points are thin: the
 * two-argument translation forwards with start 0, so overriding the three-argument one changes
 * both.
 */
#include "bbm/schemes/direct/BBMgr_Skip.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(1, "Skip Bad Blocks", BBMgr_Skip)

namespace {
const char kFile[] = "..\\BBMgr_Skip";
}

BBMgr_Skip::~BBMgr_Skip()
{
    dbgprintf("BBMgr_Skip: dtor\n");
}

std::uint32_t BBMgr_Skip::NumBlocksProgGet()
{
    // With 1024 device blocks and 20 allowed bad ones, an image of 1010 blocks is cut to 1004.
    return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max);
}

std::uint32_t BBMgr_Skip::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgr_Skip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_Skip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start)
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::uint64_t target = SkipTarget(s, logical, start);
        phys[s] = static_cast<std::uint32_t>(target);
        if (target >= m_dev_blocks)
            Raise(40, __LINE__, kFile, nullptr);
    }
}
