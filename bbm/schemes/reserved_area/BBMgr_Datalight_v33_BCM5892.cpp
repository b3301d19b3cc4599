#include "bbm/schemes/reserved_area/BBMgr_Datalight_v33_BCM5892.h"

#include <cstdio>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"

BBM_REGISTER(208, "FlashFX Pro 3.3 with BCM5892", BBMgrDatalight_v33_BCM5892)

namespace {
const std::uint8_t kTag[4] = {0x42, 0x64, 0xD9, 0x12};
}  // namespace

BBMgrDatalight_v33_BCM5892::~BBMgrDatalight_v33_BCM5892()
{
    dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n");
}

int BBMgrDatalight_v33_BCM5892::BadBlocksReadNotify()
{
    return BBMgrDatalight_v33::BadBlocksReadNotify();
}

void BBMgrDatalight_v33_BCM5892::Initialize()
{
    dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    m_wEccStoreFrom = m_mainarea_sz_bytes == 512 ? 8 : 32;
    const std::int64_t limit = std::int64_t(m_spare_sz_bytes) - (m_mainarea_sz_bytes / 512) * 3;
    char line[128];
    std::uint32_t v = 0;
    if (m_api_p->SFValueGet("ECC store from", &v)) {
        if (std::int64_t(v) < limit) {
            m_wEccStoreFrom = static_cast<std::uint16_t>(v);
        } else {
            std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          static_cast<int>(v), static_cast<int>(limit - 1));
            m_api_p->EvtLogPost(line);
        }
    }
    std::snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n", m_wEccStoreFrom);
    m_api_p->EvtLogPost(line);
}

void BBMgrDatalight_v33_BCM5892::FinishHeaderPage(std::uint8_t* page)
{
    const std::uint32_t mb = m_mainarea_sz_bytes;
    std::uint32_t tag_at, status_at, tag_area;
    if (mb == 512) {
        tag_at = 0, status_at = 4, tag_area = 8;
    } else if (mb == 2048) {
        tag_at = 2, status_at = 1, tag_area = 32;
    } else {
        Raise(553, __LINE__, "Page size note supported yet!\n");
    }
    if (m_dev_word_size == 2)
        codes::SwapPairs16(page, m_dev_page_sz_bytes);
    std::uint8_t* spare = page + mb;
    for (int i = 0; i < 4; ++i)
        spare[tag_at + i] = kTag[i];
    spare[status_at] = 0x0F;
    if (m_dev_word_size == 2)
        codes::SwapPairs16(page, m_dev_page_sz_bytes);
    WriteSectorCodes(page, m_wEccStoreFrom);

    // The tag area, padded with 0xFF to 512 bytes, gets a 2-byte code.
    std::vector<std::uint8_t> block(512, 0xFF);
    for (std::uint32_t i = 0; i < tag_area && i < m_spare_sz_bytes; ++i)
        block[i] = At(page, mb + i);
    const std::uint32_t c = ~NANDCalcSwEcc(block.data(), 512);
    const std::uint8_t code[2] = {static_cast<std::uint8_t>(c),
                                  static_cast<std::uint8_t>(((c >> 8) & 0xFF) >> 4 | ((c >> 16) & 0x0F) << 4)};
    const std::uint32_t at = m_wEccStoreFrom + 3 * (mb / 512);
    for (std::uint32_t i = 0; i < 2; ++i)
        if (at + i < m_spare_sz_bytes)
            At(page, mb + at + i) = code[i];
}
