#include "bbm/schemes/reserved_area/BBMgr_Monahans_AtmelECC.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(201, "Monahans with AtmelECC", BBMgr_Monahans_AtmelECC)

const BBMgr_Monahans::Names BBMgr_Monahans_AtmelECC::kNames = {"BBMgr_Monahans_AtmelECC",
                                                               "BBMgr_Monahans_AtmelECC: dtor\n"};

void BBMgr_Monahans_AtmelECC::ReadAreaSettings()
{
    BBMgr_Monahans::ReadAreaSettings();
    std::uint32_t swap = 0;
    m_api_p->SFValueGet("ECC Byte Swap Enable", &swap);
    m_bEccByteSwap = swap != 0;
}

void BBMgr_Monahans_AtmelECC::WriteTableCode(std::uint8_t* page)
{
    if (!m_bUpdateEcc)
        return;
    for (std::uint32_t k = 0; k < m_mainarea_sz_bytes / 512 && 46 + 6 * k <= m_spare_sz_bytes; ++k) {
        std::uint8_t code[6];
        ECC_Monahans_2_3BByte(page + 512 * k, code);
        const std::uint32_t at = m_mainarea_sz_bytes + 40 + 6 * k;
        for (std::uint32_t i = 0; i < 6; ++i) {
            if (m_bEccByteSwap)
                page[at + i] = code[i];
            else
                At(page, at + i) = code[i];
        }
    }
}
