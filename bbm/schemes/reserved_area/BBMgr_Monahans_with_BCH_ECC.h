// "Monahans with BCH ECC": the Monahans relocation table with the boot
// ROM's 30-byte BCH code over the first 2,080 bytes of the table page.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"

class BBMgr_Monahans_with_BCH_ECC : public BBMgr_Monahans {
public:
    explicit BBMgr_Monahans_with_BCH_ECC(const SchemeArgs& a) : BBMgr_Monahans(a) { m_names = &kNames; }

protected:
    void WriteTableCode(std::uint8_t* page) override;

private:
    static const Names kNames;
};
