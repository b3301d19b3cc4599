// "Skip SG BBT MPF BCH4": the set-up and partition layout of Skip SG BBT
// MPF V2 without its table on the device: the factory marks are scanned
// as usual, the table images are built but never handed out, and the two
// top blocks are left to the host's enabling.
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_V2.h"

class BBMgr_Skip_SG_BBT_MPF_BCH4 : public BBMgr_Skip_SG_BBT_MPF_V2 {
public:
    using BBMgr_Skip_SG_BBT_MPF_V2::BBMgr_Skip_SG_BBT_MPF_V2;
    ~BBMgr_Skip_SG_BBT_MPF_BCH4() override;

    void Initialize() override { InitSteps(false, true); }
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
    }
    // No table of its own: nothing to program before the image.
    int GetNumBlocksPreProg() override { return 0; }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_DEFAULT; }
};
