#include "bbm/schemes/reserved_area/BBMgr_Monahans_InternalECC.h"

#include "bbm/registry.h"

BBM_REGISTER(230, "Monahans with InternalECC", BBMgr_Monahans_InternalECC)

const BBMgr_Monahans::Names BBMgr_Monahans_InternalECC::kNames = {"BBMgr_Monahans_InternalECC",
                                                                  "BBMgr_Monahans_InternalECC: dtor\n"};

std::uint8_t BBMgr_Monahans_InternalECC::QueryExpOnChipECCState(int)
{
    return 15;
}

void BBMgr_Monahans_InternalECC::WriteTableCode(std::uint8_t* page)
{
    if (m_bUpdateEcc)
        WriteOnChipRoom(page);
}
