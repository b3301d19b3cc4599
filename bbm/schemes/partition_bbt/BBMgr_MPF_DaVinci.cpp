#include "bbm/schemes/partition_bbt/BBMgr_MPF_DaVinci.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(284, "MPF - Davinci", BBMgr_MPF_DaVinci)

BBMgr_MPF_DaVinci::~BBMgr_MPF_DaVinci() = default;

void BBMgr_MPF_DaVinci::Initialize()
{
    m_dwKernelBlock = 50;
    Optional("Kernel Block #", &m_dwKernelBlock);
    m_dwDbgLevel = 1;
    Optional("Debug Messages in Eventlog", &m_dwDbgLevel);
    Log("BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d", "Mar 12 2015", "17:36:05",
        static_cast<int>(m_dwKernelBlock), static_cast<int>(m_dwDbgLevel));
    BadBlockMgr::Initialize();
    TakePageBuffers();
    SetUpPartitions();
}

int BBMgr_MPF_DaVinci::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    MapPartitions();
    PrintPartitionTables();
    for (int d = 3; d >= 0; --d)
        PrintMappedBlocks(d, m_dwDbgLevel >= 2 ? kUnmovedNotUsed : kUnmovedHidden);
    return 0;
}

void BBMgr_MPF_DaVinci::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block >= m_dwKernelBlock)
        return;
    if (block == 1 && page == 0) {
        // Boot descriptor signature ED AC A1 at bytes 1..3 of block 1, read
        // from the image itself: the page handed out may be a probe of the
        // page's buffer rather than the image.
        u8 head[5] = {};
        u8* p = head;
        const std::uint64_t at = std::uint64_t(m_pages_per_blk) * m_page_sz_bytes;
        if (m_api_p->ImageBufGet(static_cast<u32>(at), &p, sizeof head) < sizeof head)
            p = data[0];
        if (p[1] && p[2] && p[3] && p[1] != 0xED && p[2] != 0xAC && p[3] != 0xA1) {
            Log("Image does not have proper Signature- %2X %2X %2X %2X!", p[1], p[2], p[3], p[4]);
            Raise(ERR_OPERATION, __LINE__, "Signature missing in image.");
        }
    }
    // A block that stays in place and is bad on a socket is not written
    // there; a block a partition moved lies on a good block.  A socket out
    // of the job takes no page, so the others keep the one page of all.
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        if (!(active & (1u << s)) || !ListHolds(s, m_dwBlockMap[s][block]))
            continue;
        mode = DATA_MODE_PER_DUT;
        data[s] = nullptr;
        if (page == 0 && m_dwDbgLevel >= 1)
            Log("Device bad block igored DUT %x block#: %x", 4 - s, static_cast<unsigned>(block));
    }
}
