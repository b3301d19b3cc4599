// "Skip MTK8636": the plain skip layout, with the factory bad blocks found
// where a controller of the MTK8636 kind keeps its marks: the two bytes in
// the middle of the main area (after the first 1024-byte sector) of pages
// 0 and 1.  8-bit devices with 2048 + 64-byte pages only.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Skip_MTK8636 : public BBMgr_Skip {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    explicit BBMgr_Skip_MTK8636(const SchemeArgs& args);
    ~BBMgr_Skip_MTK8636() override;

    void Initialize() override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkGetNumPages(int) override { return 2; }
    int BB_MarkQueryPage(int index, int block, int& page, u16* cmp_data, u16* cmp_mask) override;
    BBMARK_RESULT BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    u32 MarkPos1() const { return m_mainarea_sz_bytes / 2; }
    u32 MarkPos2() const { return m_mainarea_sz_bytes / 2 + 1; }

private:
    u8* m_pbyBBTInfo;
};
