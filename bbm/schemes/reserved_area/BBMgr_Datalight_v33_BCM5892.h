// "FlashFX Pro 3.3 with BCM5892": the FlashFX Pro 3.3 header, whose pages
// also carry the BCM5892 boot tag 42 64 D9 12, a 0x0F byte and software
// Hamming codes of their sectors and of the tag area in the spare area.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Datalight_v33.h"
#include "platform/dbgcon.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    explicit BBMgrDatalight_v33_BCM5892(const SchemeArgs& a) : BBMgrDatalight_v33(a)
    {
        ::dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    ~BBMgrDatalight_v33_BCM5892() override;

    std::uint16_t m_wEccStoreFrom = 32;

protected:
    void FinishHeaderPage(std::uint8_t* page) override;
};
