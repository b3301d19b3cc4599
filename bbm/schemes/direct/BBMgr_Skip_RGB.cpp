#include "bbm/schemes/direct/BBMgr_Skip_RGB.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Skip_RGB::~BBMgr_Skip_RGB()
{
    dbgprintf("%s: dtor\n", m_name);
}

void BBMgr_Skip_RGB::Initialize()
{
    dbgprintf("BBMgr_PalmMP::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_sz != 64)
        Raise(553, __LINE__, "Only Large page devices supportted by this BBM now");
    ReadArea();
}

void BBMgr_Skip_RGB::ReadArea()
{
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_dwReqGoodStart))
        Raise(553, __LINE__, "Missed Special Feature 'Required good block area: Start block'");
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_dwReqGoodBlocks))
        Raise(553, __LINE__, "Missed Special Feature 'Required good block area: Number of blocks'");
    dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", static_cast<int>(m_dwReqGoodStart),
              static_cast<int>(m_dwReqGoodBlocks));
}

int BBMgr_Skip_RGB::ReportBadBlock(u16 dut_mask, u32 block)
{
    if (!m_init_done)
        Raise(32, __LINE__, "not intialized");
    int result = 0;
    const bool inside =
        block >= m_dwReqGoodStart && std::uint64_t(block) < std::uint64_t(m_dwReqGoodStart) + m_dwReqGoodBlocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(dut_mask & (1u << s)))
            continue;
        if (inside) {
            dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", m_name,
                      static_cast<int>(block), static_cast<int>(m_dwReqGoodStart),
                      static_cast<int>(m_dwReqGoodStart + m_dwReqGoodBlocks - 1));
            if (FailSocket(s, block * 4096 + 2048, 0))
                result = 1;
        } else if (m_bad_blk_num[s] <= m_blk_bad_max) {
            m_bad_blk_list[s][m_bad_blk_num[s]].bad_block = block;
            m_bad_blk_list[s][m_bad_blk_num[s]].repl_block = 0;
            ++m_bad_blk_num[s];
        }
        ++m_bad_blk_found[s];
    }
    return result;
}

BBM_REGISTER(94, "Skip with Required Good Blocks", BBMgr_Skip_RGB)
