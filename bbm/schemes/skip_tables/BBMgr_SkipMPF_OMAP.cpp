/*
 * Replaces the data of the first partition with repeated copies of the image's first block and
 * maps the rest as ordinary partitions. Initialize sets the partition's enabled blocks and loads
 * the copy, which PageDataGet then serves.
 */
#include "bbm/schemes/skip_tables/BBMgr_SkipMPF_OMAP.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(120, "Skip with Partition style", BBMgr_SkipMPF_OMAP)

BBMgr_SkipMPF_OMAP::~BBMgr_SkipMPF_OMAP()
{
    DtorNote("BBMgr_SkipMPF_OMAP: dtor\n");
}

void BBMgr_SkipMPF_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    ReadSmpPartitions();
    if (m_dwPartNum > 0) {
        // Partition 1: every block but the last takes a boot copy; at most
        // one bad block fits.
        for (u32 b = m_dwPartStart[0]; b < m_dwPartEnd[0] && b < m_dev_blocks; ++b)
            m_api_p->BlockEnableSet(1, b, 1);
        if (m_dwPartEnd[0] < m_dev_blocks)
            m_api_p->BlockEnableSet(1, m_dwPartEnd[0], 0);
        // Overrides the job's length so that the shortage check counts the copies: a partition of
        // blocks 0 to 3 needs 3 good blocks.
        m_dwPartLength[0] = m_dwPartSize[0] - 1;
    }
    DisableGaps(1);
    m_api_p->BlockEnableCommit();
    AllocMaps("No enough memory for m_dwBlockMap\n");

    void* ws = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&ws);
    m_pWorkSpace = static_cast<u8*>(ws);
    const u32 block_bytes = m_dwPageBytes * m_pages_per_blk;
    if (!m_pWorkSpace || size < block_bytes)
        Raise(545, __LINE__, "Work Space not large enough, check Database !!!");
    u8* p = m_pWorkSpace;
    const u32 got = m_api_p->ImageBufGet(0, &p, block_bytes);
    if (got < block_bytes)
        Raise(552, __LINE__, "The image does not hold the boot block.");
    // ImageBufGet may point p at a buffer of its own; the block is then moved into the work space,
    // from which PageDataGet reads.
    if (p != m_pWorkSpace)
        std::memmove(m_pWorkSpace, p, block_bytes);
}

void BBMgr_SkipMPF_OMAP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    // The page number alone selects the data, so blocks of the partition repeat the same content
    // on every socket.
    if (m_dwPartNum > 0 && block <= m_dwPartEnd[0] && m_pWorkSpace && page < m_pages_per_blk) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = m_pWorkSpace + page * m_page_sz_bytes;
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}
