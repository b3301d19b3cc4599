#include "bbm/schemes/reserved_area/BBMgr_Datalight_v41_OMAP.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(212, "FlashFX Pro 4.1 with OMAP", BBMgrDatalight_v41_OMAP)

BBMgrDatalight_v41_OMAP::~BBMgrDatalight_v41_OMAP()
{
    dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n");
}

void BBMgrDatalight_v41_OMAP::Initialize()
{
    dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_dwOmapEccBlocks = 4;
    m_api_p->SFValueGet("OMAP ECC Block Cnt", &m_dwOmapEccBlocks);
    m_wOmapEccPos = 2;
    const std::int64_t limit = std::int64_t(m_spare_sz_bytes) - (m_mainarea_sz_bytes / 512) * 3;
    char line[128];
    std::uint32_t v = 0;
    if (m_api_p->SFValueGet("ECC store from", &v)) {
        if (std::int64_t(v) < limit) {
            m_wOmapEccPos = static_cast<std::uint16_t>(v);
        } else {
            std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          static_cast<int>(v), static_cast<int>(limit - 1));
            m_api_p->EvtLogPost(line);
        }
    }
    std::snprintf(line, sizeof line, "OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_wOmapEccPos);
    m_api_p->EvtLogPost(line);
}

int BBMgrDatalight_v41_OMAP::BadBlocksReadNotify()
{
    return BBMgrDatalight_v3::BadBlocksReadNotify();
}

std::uint8_t BBMgrDatalight_v41_OMAP::QueryExpOnChipECCState(int block)
{
    return block < static_cast<std::int32_t>(m_dwOmapEccBlocks) ? 0 : 15;
}

void BBMgrDatalight_v41_OMAP::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                          std::uint8_t* data[4], ImagePageInfo& window)
{
    BBMgrDatalight_v3::PageDataGet(block, page, mode, data, window);
    if (block < m_dwUserBlocks || page != 0)
        return;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* p = m_pBMPPageBuf[s][(block - m_dwUserBlocks) & 1];
        At(p, m_mainarea_sz_bytes + 3) = 0x00;
        data[s] = p;
    }
}
