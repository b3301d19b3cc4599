// "Boot Rom": the Monahans relocation table for a boot ROM that reads the
// table page with its 30-byte BCH code.  The reserve is the "RBA area"
// (by default the top 2 % of the device), and its good blocks are handed
// out from its top down or from its start up.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"

class BBMgr_BootRom : public BBMgr_Monahans {
public:
    explicit BBMgr_BootRom(const SchemeArgs& a) : BBMgr_Monahans(a)
    {
        m_names = &kNames;
        m_dwReservedBlocks = 2 * m_dev_blocks / 100;
        m_dwReservedStart = m_dev_blocks - m_dwReservedBlocks;
    }

    std::uint32_t m_dwReservedStart = 0;  // START; the reserve ends at N (END)
    bool m_bBootRomEcc = true;
    bool m_bDownward = true;

protected:
    void ReadAreaSettings() override;
    std::uint32_t Replacement(int s, std::uint32_t k) const override;
    void SocketPassBegins(int s) override;
    void WriteTableCode(std::uint8_t* page) override { WriteBootRomCode(page, page); }
    bool LeaveBelowTableErased() const override { return false; }
    bool BadWidthIsError() const override { return true; }

private:
    static const Names kNames;
};
