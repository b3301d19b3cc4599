#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

// ---- The family's shared routines ---------------------------------------------

DirectSkip::~DirectSkip()
{
    if (m_pSpecialBBmark)
        m_api_p->MemFree(m_pSpecialBBmark);
    m_pSpecialBBmark = nullptr;
}

void DirectSkip::BlockNumTranslate(u32 logical, u32 phys[4])
{
    BlockNumTranslate(logical, phys, 0);
}

void DirectSkip::BlockNumTranslate(u32 logical, u32 phys[4], u32 start)
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::uint64_t target = SkipTarget(s, logical, start);
        if (target >= m_dev_blocks)
            Raise(40, __LINE__, nullptr);
        phys[s] = static_cast<u32>(target);
    }
}

DirectSkip::u32 DirectSkip::NumBlocksProgGet()
{
    const u32 room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return std::min(m_img_blocks, room);
}

DirectSkip::u16* DirectSkip::NewTemplate(u32 entries)
{
    auto* t = static_cast<u16*>(m_api_p->MemAlloc(entries * 2));
    if (t)
        std::fill(t, t + entries, u16(BBMARK_IGNORE));
    return t;
}

bool DirectSkip::Listed(int s, u32 block) const
{
    if (!m_bad_blk_list[s])
        return false;
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

bool DirectSkip::FailSocket(int s, u32 address, u16 data)
{
    return m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(6), static_cast<u8>(1u << s), address, data) == 0;
}

// ---- Thales Navigation Skip -------------------------------------------------------

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip()
{
    dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n");
}

BBM_REGISTER(23, "Thales Navigation Skip", BBMgr_Thales_Nav_Skip)
