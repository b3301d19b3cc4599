#include "bbm/schemes/skip_custom/BBMgr_Block0Only.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(209, "Block 0 Only", BBMgr_Block0OnlyType)

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(const SchemeArgs& args) : BBMgr_Skip(args)
{
    dbgprintf("BBMgr_Block0OnlyType: construct\n");
}

BBMgr_Block0OnlyType::~BBMgr_Block0OnlyType()
{
    dbgprintf("BBMgr_Block0OnlyType: dtor\n");
}

void BBMgr_Block0OnlyType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    BadBlockMgr::Initialize();
    m_api_p->BlockEnableSet(1, 0, 1);
    for (std::uint32_t b = 1; b + 1 < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
}

std::uint32_t BBMgr_Block0OnlyType::NumBlocksProgGet()
{
    // The skip translation has a block for logical block L on a socket only
    // while L plus the socket's listed bad blocks stays inside the device:
    // the logical blocks past that on the socket with the most (the last
    // block, which keeps the host's setting, among them) have none.
    std::uint32_t most = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_bad_blk_list[s])
            most = std::max(most, m_bad_blk_num[s]);
    return std::min(m_dev_blocks - std::min(most, m_dev_blocks), m_img_blocks);
}
