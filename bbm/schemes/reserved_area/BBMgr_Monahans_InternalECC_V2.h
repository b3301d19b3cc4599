// "Monahans with InternalECC V2": the first "OMAP ECC Block Cnt" blocks
// are written without the device's on-chip ECC, the table page of block 0
// then with the 6-byte Monahans code; the other blocks carry the on-chip
// code.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"

class BBMgr_Monahans_InternalECC_V2 : public BBMgr_Monahans {
public:
    explicit BBMgr_Monahans_InternalECC_V2(const SchemeArgs& a) : BBMgr_Monahans(a) { m_names = &kNames; }

    std::uint8_t QueryExpOnChipECCState(int block) override;

    std::int32_t m_dwOmapEccBlocks = 1;

protected:
    void ReadEarlySettings() override;
    void WriteTableCode(std::uint8_t* page) override;

private:
    static const Names kNames;
};
