// "QMP with Special BB Mark": the Qualcomm partition layout on devices whose
// bad blocks are marked in the main area.  The job names a run of pages of
// every block and a run of main-area bytes; a block is bad on a socket when
// any of those bytes is not 0xFF.  The device algorithm checks them in the
// page-check style and the scheme collects the result per block.
#pragma once

#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_spBBM(const SchemeArgs& args);
    ~BBMgr_QMP_spBBM() override;

    void Initialize() override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, u16* cmp_data, u16* cmp_mask) override;
    BBMARK_RESULT BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_MarkGetNumPages(int) override { return m_wBBMPages; }
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

protected:
    u8* m_BBTable;     // per device block: DUT mask of the sockets showing a mark
    u16 m_wBBMPage;    // first checked page of each block
    u16 m_wBBMPages;   // pages checked per block
    u16 m_wBBMOffset;  // mark position in the main area, bus words
    u16 m_wBBMBytes;   // mark length, bytes
};
