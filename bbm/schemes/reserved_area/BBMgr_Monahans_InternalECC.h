// "Monahans with InternalECC": the Monahans relocation table; every block
// carries the device's on-chip ECC, and the table page keeps the spare
// bytes of that code erased.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"

class BBMgr_Monahans_InternalECC : public BBMgr_Monahans {
public:
    explicit BBMgr_Monahans_InternalECC(const SchemeArgs& a) : BBMgr_Monahans(a) { m_names = &kNames; }

    std::uint8_t QueryExpOnChipECCState(int block) override;

protected:
    void WriteTableCode(std::uint8_t* page) override;

private:
    static const Names kNames;
};
