#include "bbm/schemes/reserved_area/BBMgr_Datalight_v41.h"

#include <cstdio>
#include <cstdlib>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

BBM_REGISTER(210, "Datalight FlashFX Pro 4.1", BBMgrDatalight_v41)

BBMgrDatalight_v41::~BBMgrDatalight_v41()
{
    dbgprintf("BBMgrDatalight_v41 Destruct()\n");
}

void BBMgrDatalight_v41::Initialize()
{
    dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_wEcc1Pos = 12;
    m_wEcc2Pos = 8;
    const std::uint32_t limit = m_spare_sz_bytes >= 3 ? m_spare_sz_bytes - 3 : 0;
    std::uint32_t v = 0;
    if (m_api_p->SFValueGet("ECC1 store from", &v) && v <= limit)
        m_wEcc1Pos = static_cast<std::uint16_t>(v);
    if (m_api_p->SFValueGet("ECC2 store from", &v) && v <= limit)
        m_wEcc2Pos = static_cast<std::uint16_t>(v);
    m_wStatusPos = static_cast<std::uint16_t>(m_wEcc2Pos - 1);
    if (m_api_p->SFValueGet("Hardware ECC", &v) && v == 1) {
        m_bHwEcc = true;
        m_wStatusPos = 3;
    }
    if (m_api_p->SFValueGet("Block Status Position", &v))
        m_wStatusPos = static_cast<std::uint16_t>(v);
    char line[128];
    if (m_bHwEcc) {
        m_api_p->EvtLogPost("HW ECC will be used for the header.");
    } else {
        std::snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                      m_wEcc1Pos, m_wEcc2Pos);
        m_api_p->EvtLogPost(line);
    }
    if (m_wStatusPos < m_spare_sz_bytes) {
        std::snprintf(line, sizeof line, "Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
                      m_wStatusPos);
        m_api_p->EvtLogPost(line);
    }
    if (m_api_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0)
        m_bHeaderEcc = false;
}

int BBMgrDatalight_v41::BadBlocksReadNotify()
{
    return BBMgrDatalight_v3::BadBlocksReadNotify();
}

void BBMgrDatalight_v41::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                     ImagePageInfo& window)
{
    BBMgrDatalight_v3::PageDataGet(block, page, mode, data, window);
    if (block < m_dwUserBlocks || page != 0)
        return;
    const std::uint32_t copy = block - m_dwUserBlocks;
    if (copy >= 2)
        Raise(32, __LINE__, "assert failed: bmp_copy<2 && bmp_copy>=0");
    mode = DATA_MODE_PER_DUT;
    const std::uint32_t mb = m_mainarea_sz_bytes;
    const std::uint32_t sb = m_spare_sz_bytes;
    const std::uint32_t gap = m_wEcc1Pos > m_wEcc2Pos ? m_wEcc1Pos - m_wEcc2Pos : m_wEcc2Pos - m_wEcc1Pos;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* p = m_pBMPPageBuf[s][copy & 1];
        data[s] = p;
        if (!m_bHeaderEcc)
            continue;
        if (m_wStatusPos < sb)
            p[mb + m_wStatusPos] = 0x0F;
        if (m_bHwEcc)
            continue;
        if (m_dev_word_size == 2)
            codes::SwapPairs16(p, m_dwPageBufSize);
        for (std::uint32_t k = 0; k < mb / 512 && 3 * k + 3 <= gap; ++k) {
            const std::uint32_t c = DclEccGenerate(p + 512 * k, 512);
            const std::uint8_t code[3] = {static_cast<std::uint8_t>(c >> 14), static_cast<std::uint8_t>(c >> 6),
                                          static_cast<std::uint8_t>((c << 2) | 3)};
            for (const std::uint32_t pos : {std::uint32_t(m_wEcc2Pos), std::uint32_t(m_wEcc1Pos)}) {
                if (pos + 3 * k + 3 > sb)
                    continue;
                for (int i = 0; i < 3; ++i)
                    p[mb + pos + 3 * k + i] = code[i];
            }
        }
        if (m_dev_word_size == 2)
            codes::SwapPairs16(p, m_dwPageBufSize);
    }
}
