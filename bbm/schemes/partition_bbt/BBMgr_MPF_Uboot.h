// "Multiple Partition Uboot": the generic partitions, and the bad-block
// table a boot loader on an i.MX NAND flash controller expects: a "Bbt0"
// page in page 0 of the device's last block and a "1tbB" mirror in page 0
// of the second last, in the controller's 528-byte sector layout with its
// Reed-Solomon check bytes.  Bad blocks are found by a page check of page 0
// of every block; the last four blocks must be good on every socket.
#pragma once

#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    explicit BBMgr_MPF_Uboot(const SchemeArgs& args);
    ~BBMgr_MPF_Uboot() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override { return TopTablePreProgBlock(index, phys); }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, u16* cmp_data, u16* cmp_mask) override;
    BBMARK_RESULT BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_MarkGetNumPages(int) override { return 1; }
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    virtual void GetBlankPage(DATA_MODE_E& mode, u8** data);
    virtual void GetBBTable(int type, DATA_MODE_E& mode, u8** data);
    virtual void GenerateBBTable(int type, u8* page, BadBlkTable* list, int count);
    virtual void InsertECCInPage(u8* page);
    virtual void PopulateSubPageBuffer(int k, u8* page, u8* sub);
    virtual void CopyECCToPageBuffer(int k, u8* page, u8* ecc);
    virtual void RearrangePageBuffer(u8* page);

private:
    u32 m_P;  // page bytes with the spare area
    u32 m_D;  // data bytes
    u8* m_pBlankPage;
    u8* m_pTablePage[4];
    u16* m_pCmpData;
    u16* m_pCmpMask;
    u8* m_pBBInfo;
};
