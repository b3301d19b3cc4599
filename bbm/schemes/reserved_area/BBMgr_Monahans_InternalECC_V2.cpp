#include "bbm/schemes/reserved_area/BBMgr_Monahans_InternalECC_V2.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(233, "Monahans with InternalECC V2", BBMgr_Monahans_InternalECC_V2)

const BBMgr_Monahans::Names BBMgr_Monahans_InternalECC_V2::kNames = {"BBMgr_Monahans_InternalECC_V2",
                                                                     "BBMgr_Monahans_InternalECC_V2: dtor\n"};

void BBMgr_Monahans_InternalECC_V2::ReadEarlySettings()
{
    std::uint32_t v = static_cast<std::uint32_t>(m_dwOmapEccBlocks);
    if (m_api_p->SFValueGet("OMAP ECC Block Cnt", &v))
        m_dwOmapEccBlocks = static_cast<std::int32_t>(v);
}

std::uint8_t BBMgr_Monahans_InternalECC_V2::QueryExpOnChipECCState(int block)
{
    return m_dwOmapEccBlocks > block ? 0 : 15;
}

void BBMgr_Monahans_InternalECC_V2::WriteTableCode(std::uint8_t* page)
{
    if (!m_bUpdateEcc)
        return;
    if (m_dwOmapEccBlocks > 0)
        WriteSixByteCodes(page);
    else
        WriteOnChipRoom(page);
}
