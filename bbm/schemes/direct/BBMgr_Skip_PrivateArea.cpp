#include "bbm/schemes/direct/BBMgr_Skip_PrivateArea.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_PRA::~BBMgr_Skip_PRA()
{
    dbgprintf("BBMgr_Skip_PRA: dtor\n");
}

void BBMgr_Skip_PRA::Initialize()
{
    dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_sz != 64)
        Raise(553, __LINE__, "Only Large page devices supportted by this BBM now");
    if (!m_api_p->SFValueGet("Blocks of Private Area", &m_dwPrivateAreaBlocks))
        Raise(553, __LINE__, "Missed Special Feature 'Blocks of Private Area'");
    if (m_dwPrivateAreaBlocks > m_dev_blocks - std::min(m_dev_blocks, m_blk_bad_max))
        Raise(553, __LINE__, "the value of 'Blocks of Private Area' is over range!");
    dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_dwPrivateAreaBlocks));
}

DirectSkip::u32 BBMgr_Skip_PRA::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dwPrivateAreaBlocks);
}

BBM_REGISTER(107, "Skip Bad Blocks within PrivateArea", BBMgr_Skip_PRA)
