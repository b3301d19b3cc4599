#include "bbm/schemes/direct/BBMgr_Palm_MultiPartition.h"

#include <algorithm>
#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_PalmMP::BBMgr_PalmMP(const SchemeArgs& args) : DirectSkip(args)
{
    dbgprintf("BBMgr_PalmMP: contruct\n");
}

BBMgr_PalmMP::~BBMgr_PalmMP()
{
    dbgprintf("BBMgr_PalmMP: dtor\n");
}

void BBMgr_PalmMP::Initialize()
{
    BadBlockMgr::Initialize();
    if (!m_api_p->SFValueGet("PMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB))
        Raise(553, __LINE__, "Missed Special Feature 'PMP: BootCode Parition MaxBB'");
    if (!m_api_p->SFValueGet("PMP: Tokens Parition MaxBB", &m_dwTokensMaxBB))
        Raise(553, __LINE__, "Missed Special Feature 'PMP: Tokens Parition MaxBB'");
    if (!m_api_p->SFValueGet("PMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock))
        Raise(553, __LINE__, "Missed PMP: Tokens Parition Physical Block starts'");
    if (!m_api_p->SFValueGet("PMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock))
        Raise(553, __LINE__, "Missed PMP: OS Image Parition Physical Block starts'");
    const u32 ts = m_dwTokensPhyStartBlock;
    const u32 os = m_dwOSImagePhyStartBlock;
    // The partitions must follow each other on the device.
    if (ts >= os || os > m_dev_blocks)
        Raise(
            553, __LINE__,
            "ERROR: 'PMP: OS Image Parition Physical Block starts' must lie above the tokens start and on the device");
    if (m_dwBootCodeMaxBB > ts)
        Raise(553, __LINE__, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    if (m_dwTokensMaxBB >= os - ts)
        Raise(553, __LINE__, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    for (u32 b = ts - m_dwBootCodeMaxBB; b < ts; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    for (u32 b = os - m_dwTokensMaxBB; b < os; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
    dbgprintf("BBMgr_PalmMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
              static_cast<int>(m_dwTokensMaxBB), static_cast<int>(ts), static_cast<int>(os));
}

BBMgr_PalmMP::u32 BBMgr_PalmMP::NumBlocksProgGet()
{
    const std::uint64_t room = std::uint64_t(m_dev_blocks) + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return static_cast<u32>(std::min<std::uint64_t>(m_img_blocks, room > m_blk_bad_max ? room - m_blk_bad_max : 0));
}

bool BBMgr_PalmMP::InTail(u32 logical) const
{
    const u32 ts = m_dwTokensPhyStartBlock;
    const u32 os = m_dwOSImagePhyStartBlock;
    return (logical >= ts - m_dwBootCodeMaxBB && logical < ts) || (logical >= os - m_dwTokensMaxBB && logical < os);
}

void BBMgr_PalmMP::BlockNumTranslate(u32 logical, u32 phys[4])
{
    if (InTail(logical)) {
        // The highest block that is good on every socket.
        u32 c = m_dev_blocks - 1;
        for (;;) {
            bool listed = false;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                listed |= Listed(s, c);
            if (!listed || c == 0)
                break;
            --c;
        }
        if (NumBlocksProgGet() > c)
            Raise(553, __LINE__, "Too many BadBlocks ERROR: Please use another chip to load!");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = c;
        return;
    }
    const u32 start = logical < m_dwTokensPhyStartBlock    ? 0
                      : logical < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                           : m_dwOSImagePhyStartBlock;
    DirectSkip::BlockNumTranslate(logical, phys, start);
}

int BBMgr_PalmMP::BadBlocksReadNotify()
{
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    const u32 ts = m_dwTokensPhyStartBlock;
    const u32 os = m_dwOSImagePhyStartBlock;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 boot = 0;
        u32 tokens = 0;
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            if (b <= ts)
                ++boot;
            else if (b <= os)
                ++tokens;
        }
        char line[96];
        const int sock = static_cast<int>(SocketNumChange(s + 1));
        if (boot > m_dwBootCodeMaxBB)
            std::snprintf(line, sizeof line, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                          static_cast<int>(boot), sock);
        else if (tokens > m_dwTokensMaxBB)
            std::snprintf(line, sizeof line, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                          static_cast<int>(tokens), sock);
        else
            continue;
        m_api_p->EvtLogPost(line);
        if (FailSocket(s, 0, 0))
            result = 1;
    }
    return result;
}

BBM_REGISTER(93, "Palm MultiPartition", BBMgr_PalmMP)
