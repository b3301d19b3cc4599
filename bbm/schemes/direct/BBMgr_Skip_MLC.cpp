/*
 * Hands out null data for the pages that EmptyPage picks in logical block 0; a derived scheme
 * changes the choice by overriding that predicate.
 */
#include "bbm/schemes/direct/BBMgr_Skip_MLC.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_MLC::~BBMgr_Skip_MLC()
{
    dbgprintf("%s: dtor\n", m_name);
}

bool BBMgr_Skip_MLC::EmptyPage(u32 page) const
{
    return (page >= 2 && page <= 5) || page == 126 || page == 127;
}

void BBMgr_Skip_MLC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    // Comes after the base call, which fills in the page pointers.
    if (block == 0 && EmptyPage(page))
        data[0] = data[1] = data[2] = data[3] = nullptr;
}

BBM_REGISTER(98, "Skip Bad Blocks for MLC", BBMgr_Skip_MLC)
