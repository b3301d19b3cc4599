// "Datalight FlashFX Pro 4.1": the FlashFX Pro 3.0 layout whose header
// pages also carry, in their spare area, a block-status byte 0x0F and two
// copies of a 3-byte Hamming code per 512-byte sector of the BMP page.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Datalight_v3.h"
#include "platform/dbgcon.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41(const SchemeArgs& a) : BBMgrDatalight_v3(a)
    {
        ::dbgprintf("BBMgrDatalight_v41 construct\n");
    }

    void Initialize() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    ~BBMgrDatalight_v41() override;

    std::uint16_t m_wEcc1Pos = 12;
    std::uint16_t m_wEcc2Pos = 8;
    std::uint16_t m_wStatusPos = 7;
    bool m_bHwEcc = false;
    bool m_bHeaderEcc = true;
};
