// "Skip SG BBT MPF BCH8": only the "QMP Partition" settings, the gap rule
// and the partition map of Skip SG BBT MPF V2; no table, no work space, any
// page size.
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_V2.h"

class BBMgr_Skip_SG_BBT_MPF_BCH8 : public BBMgr_Skip_SG_BBT_MPF_V2 {
public:
    explicit BBMgr_Skip_SG_BBT_MPF_BCH8(const SchemeArgs& args) : BBMgr_Skip_SG_BBT_MPF_V2(args, false) {}
    ~BBMgr_Skip_SG_BBT_MPF_BCH8() override;

    void Initialize() override { InitSteps(false, false); }
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override
    {
        mode = DATA_MODE_ALL_DUTS;
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
    }
    // No table of its own: nothing to program before the image.
    int GetNumBlocksPreProg() override { return 0; }

    // The framework's table reading.
    BBMARK_STYLE_E BB_QueryStyle() override { return BadBlockMgr::BB_QueryStyle(); }
    int BB_InitialHandleBBMark() override { return BadBlockMgr::BB_InitialHandleBBMark(); }
    int BB_TableGetNumPages() override { return BadBlockMgr::BB_TableGetNumPages(); }
    int BB_TableQueryPage(int index, int& block, int& page) override
    {
        return BadBlockMgr::BB_TableQueryPage(index, block, page);
    }
    int BB_TableAnalyzeResult(int index, u16* cells[4]) override
    {
        return BadBlockMgr::BB_TableAnalyzeResult(index, cells);
    }
    bool BB_GetBadBlockInfo(u8* bb_bytes) override { return BadBlockMgr::BB_GetBadBlockInfo(bb_bytes); }
};
