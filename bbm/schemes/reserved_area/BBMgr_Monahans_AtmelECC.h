// "Monahans with AtmelECC": the Monahans relocation table with two 3-byte
// codes per 512-byte sector of the table page (one per 256-byte half).
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"

class BBMgr_Monahans_AtmelECC : public BBMgr_Monahans {
public:
    explicit BBMgr_Monahans_AtmelECC(const SchemeArgs& a) : BBMgr_Monahans(a) { m_names = &kNames; }

    // On a 16-bit device: store the code bytes in bus order rather than in
    // the page's 8-bit layout.
    bool m_bEccByteSwap = false;

protected:
    void ReadAreaSettings() override;
    void WriteTableCode(std::uint8_t* page) override;

private:
    static const Names kNames;
};
