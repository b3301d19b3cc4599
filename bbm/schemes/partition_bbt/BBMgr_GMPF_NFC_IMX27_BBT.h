// "Generic MPF IMX27 BBT": the i.MX Hamming table scheme for targets that
// keep two table copies outside all partitions, the main "Bbt0" table and
// the "1tbB" mirror in two good blocks among the last four of each device.
// Both pages are synthesised; every partition is mapped forward; the
// read-back stops once every socket has shown a table.
#pragma once

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

class BBMgr_GMPF_NFC_IMX27_BBT : public BBMgr_GMPF_NFC_IMX_ECC_BBT {
public:
    using BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT;

    void NewDevicesNotify() override;
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override;

protected:
    void BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    const char* BuiltText() const override { return "BBMgr_GMPF_NFC_IMX27_BBT was built on %s %s"; }
    void CheckTableLayout() override;
    // Main table and mirror: both table blocks are enabled.
    bool HasMirror() const override { return true; }
    bool IsForward(u32) const override { return true; }
    void AfterSocketMap(u32 s) override;
    // Both tables lie among the four top blocks, which are read first.
    u32 LowerTableBlocks() const override { return 0; }
    void PrintAllMapped() override {}
    bool AcceptsTable(u32 d, const u8* page) const override;
    int AnalyzeAnswer(int index) const override;
};
