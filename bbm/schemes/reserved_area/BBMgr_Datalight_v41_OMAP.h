// "FlashFX Pro 4.1 with OMAP": the FlashFX Pro 3.0 layout for an OMAP
// target: spare byte 3 of the header pages is cleared, and the blocks from
// "OMAP ECC Block Cnt" on are written with the device's on-chip ECC.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Datalight_v3.h"
#include "platform/dbgcon.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41_OMAP(const SchemeArgs& a) : BBMgrDatalight_v3(a)
    {
        ::dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }

    void Initialize() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    std::uint8_t QueryExpOnChipECCState(int block) override;
    ~BBMgrDatalight_v41_OMAP() override;

    std::uint32_t m_dwOmapEccBlocks = 4;
    std::uint16_t m_wOmapEccPos = 2;
};
