#include "bbm/schemes/direct/BBMgr_None.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(0, "None", BBMgr_None)

namespace {
const char kFile[] = "..\\BBMgr_None";
}

BBMgr_None::BBMgr_None(const SchemeArgs& args) : BadBlockMgr(args)
{
    // Marker offset 1 moves the mark to byte 48 of the spare area of a
    // 2,048-word page; other page sizes have no such position.
    TakeMarkPlace({{1, 48}}, 2048, __LINE__, kFile);
}

BBMgr_None::~BBMgr_None()
{
    dbgprintf("BBMgr_None: dtor\n");
}

void BBMgr_None::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical;
}

std::uint32_t BBMgr_None::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks);
}

std::uint32_t BBMgr_None::NumBlocksReadGet()
{
    return m_img_blocks;
}

// Bad blocks are written over like good ones: nothing fails a socket.
int BBMgr_None::BadBlocksReadNotify()
{
    return 0;
}
