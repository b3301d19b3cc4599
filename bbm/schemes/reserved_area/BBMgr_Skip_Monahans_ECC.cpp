#include "bbm/schemes/reserved_area/BBMgr_Skip_Monahans_ECC.h"

#include <algorithm>

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(192, "Skip With Monahans ECC", BBMgr_Skip_Monahans_ECC)

std::uint32_t BBMgr_Skip_Monahans_ECC::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max);
}

std::uint32_t BBMgr_Skip_Monahans_ECC::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start)
{
    BlockNumTranslate_Skip(logical, phys, start);
}

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC()
{
    dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n");
}
