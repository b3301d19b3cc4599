/*
 * Adapts the inherited relocation scheme to a configurable reserve. ReadAreaSettings() fixes the
 * size, start and direction, and Replacement() later uses them to pick the k-th good reserve block
 * for a socket.
 */
#include "bbm/schemes/reserved_area/BBMgr_BootRom.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(225, "Boot Rom", BBMgr_BootRom)

const BBMgr_Monahans::Names BBMgr_BootRom::kNames = {"BBMgr_BootRom", "BBMgr_BootRom: dtor\n"};

void BBMgr_BootRom::ReadAreaSettings()
{
    if (!m_api_p->SFValueGet(m_spec_func_RBA_size, &m_dwReservedBlocks))
        Raise(553, __LINE__, "Missed Special Feature 'RBA area: Number of blocks'");
    if (m_dwReservedBlocks > m_dev_blocks)
        Raise(553, __LINE__, "the value of 'RBA area: Number of blocks' is over range!");
    // The table (4 + 4R bytes) must fit into the table page.
    if (4ull * m_dwReservedBlocks + 4 > m_dev_page_sz_bytes)
        Raise(553, __LINE__, "the value of 'RBA area: Number of blocks' is over range!");
    dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_dwReservedBlocks));

    std::uint32_t dir = 0;
    // An absent setting keeps the downward default; a present one selects downward only with the
    // value 1.
    if (m_api_p->SFValueGet("Reserved block direction", &dir))
        m_bDownward = dir == 1;
    std::uint32_t start = 0;
    if (m_api_p->SFValueGet(m_spec_func_RBA_start, &start)) {
        // The reserve must begin on the device.
        if (start >= m_dev_blocks)
            Raise(553, __LINE__, "the value of 'RBA area: Start block' is over range!");
        m_dwReservedStart = start;
        // A reserve that reaches the device end has no block after it, so the member keeps its
        // value. On 1024 blocks, start 1000 with 20 reserved gives 1020.
        if (start + m_dwReservedBlocks < m_dev_blocks)
            m_dwNextReservedBlock = start + m_dwReservedBlocks;
    }
}

void BBMgr_BootRom::SocketPassBegins(int s)
{
    dbgprintf("m_usBadBlkFound[skt] %d", static_cast<int>(m_bad_blk_found[s]));
}

std::uint32_t BBMgr_BootRom::Replacement(int s, std::uint32_t k) const
{
    if (m_bDownward)
        return BBMgr_Monahans::Replacement(s, k);
    // The k-th block from START up that is not listed for the socket.
    const std::int64_t start = m_dwReservedStart;
    std::int64_t t = start + k - 1;
    // Repeats until the number of listed blocks up to t no longer changes. With start 100, block
    // 101 listed and k = 2, t goes from 101 to 102 and stays there. k counts from 1.
    for (;;) {
        const std::int64_t next = start + k - 1 + CountListed(s, start, t + 1);
        if (next == t)
            break;
        t = next;
    }
    return static_cast<std::uint32_t>(t);
}
