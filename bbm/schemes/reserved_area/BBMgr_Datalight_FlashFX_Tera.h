// "Datalight FlashFX Tera": the FlashFX Pro 3.3 header design with a
// reserve of floor(D x 20 / 1024) blocks, the header in the last logical
// block and in the highest good block, and the boot tag, a 0x0F byte, a
// fixed tag code and the sector codes in the header pages' spare area.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Datalight_v33.h"

class BBMgr_Datalight_FlashFX_Tera : public BBMgrDatalight_v33 {
public:
    explicit BBMgr_Datalight_FlashFX_Tera(const SchemeArgs& a) : BBMgrDatalight_v33(a)
    {
        m_dtorText = "BBMgr_Datalight_FlashFX_Tera: dtor\n";
        for (auto& b : m_HeaderPhyBlock)
            b = m_dev_blocks - 1;
    }

    std::uint32_t m_ECCStoreFrom_Byte = 0;

protected:
    std::uint32_t ReserveFactor() const override { return 20; }
    std::uint32_t HeaderLogical() const override { return m_img_blocks - 1; }
    bool HeaderIsHighest() const override { return true; }
    void ReadVariantSettings() override;
    void FinishHeaderPage(std::uint8_t* page) override;
};
