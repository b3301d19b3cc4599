#include "bbm/schemes/reserved_area/BBMgr_Datalight_FlashFX_Tera.h"

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(263, "Datalight FlashFX Tera", BBMgr_Datalight_FlashFX_Tera)

namespace {
const std::uint8_t kTag[4] = {0x42, 0x64, 0xD9, 0x12};
}  // namespace

void BBMgr_Datalight_FlashFX_Tera::ReadVariantSettings()
{
    if (!m_api_p->SFValueGet("ECC store from", &m_ECCStoreFrom_Byte))
        Raise(545, __LINE__, "<<ECC store from>> missed, check Database !!!");
    dbgprintf("m_ECCStoreFrom_Byte = %x\n", m_ECCStoreFrom_Byte);
    // The sector codes must lie inside the spare area.
    if (std::uint64_t(m_ECCStoreFrom_Byte) + 3 * (m_mainarea_sz_bytes / 512) > m_spare_sz_bytes)
        Raise(553, __LINE__, "the value of 'ECC store from' is over range!");
}

void BBMgr_Datalight_FlashFX_Tera::FinishHeaderPage(std::uint8_t* page)
{
    std::uint8_t* spare = page + m_mainarea_sz_bytes;
    // The fixed tag code lies at spare 44 (2048-byte pages) or 11.
    const std::uint32_t needed = m_mainarea_sz_bytes == 2048 ? 46 : 13;
    if (m_spare_sz_bytes < needed)
        Raise(553, __LINE__, "Spare area too small for the header page");
    if (m_mainarea_sz_bytes == 2048) {
        spare[0] = 0xFF;
        spare[1] = 0x0F;
        for (int i = 0; i < 4; ++i)
            spare[2 + i] = kTag[i];
        spare[44] = spare[45] = 0xC2;
    } else if (m_mainarea_sz_bytes == 512) {
        for (int i = 0; i < 4; ++i)
            spare[i] = kTag[i];
        spare[4] = 0x0F;
        spare[5] = 0xFF;
        spare[11] = spare[12] = 0xC2;
    } else {
        Raise(545, __LINE__, nullptr);
    }
    // Codes over the main area as assembled, at their 8-bit-layout places
    // before the single pair exchange of a 16-bit device.
    const std::uint32_t mb = m_mainarea_sz_bytes;
    for (std::uint32_t k = 0; k < mb / 512; ++k) {
        const std::uint32_t c = ~NANDCalcSwEcc(page + 512 * k, 512);
        for (std::uint32_t i = 0; i < 3; ++i)
            spare[m_ECCStoreFrom_Byte + 3 * k + i] = static_cast<std::uint8_t>(c >> (8 * i));
    }
    if (m_dev_word_size == 2)
        codes::SwapPairs16(page, m_dev_page_sz_bytes);
}
