// "Generic MPF NFC IMX25 BBT": the earlier form of the NFC table scheme.
// Always in table mode, with exactly four table blocks at the top of the
// device, mapped per socket below its bad top blocks; both table blocks are
// written blank but for the table page; diagnostics go to the debug
// console; both table blocks are programmed before the image.
#pragma once

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX35_BBT.h"

class BBMgr_GMPF_NFC_IMX25_BBT : public BBMgr_GMPF_NFC_IMX35_BBT {
public:
    using BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT;

    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override { return TopTablePreProgBlock(index, phys); }

    bool IspartUsed(u32 i) const { return IsPartitionUsed(i); }
    void ComputeNFC_ECC_IMX25(const u8* page, u8* ecc, u32 offset);

protected:
    void BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    void ReadSchemeSettings() override;
    const char* LengthText() const override { return "Partition length exceeds part size."; }
    void CheckTableLayout() override;
    void EnablePlan() override;
    void BuildMarkTable() override;
    void MapTablePartition(u32 s, u32 j) override;
    // The four table blocks are the four top blocks, read as they are.
    u32 LowerTableBlocks() const override { return 0; }
    const char* OverflowText() const override { return "Not enough blocks in part %d on DUT%d \n"; }
    const char* EndAssertText() const override { return "assert failed: endPart < m_dev_blocks"; }
    void PrintAfterMap() override {}
    void OwnBlockMarked(u32 d, int block, int index, u32 i) override;
    // Cells in sector 0's and sector 1's data only.
    bbt::Descriptor Table() const override { return bbt::kFirstSpareTable; }
    // The read-back's lines go to the debug console; every page read is
    // answered with "go on".
    void NoteSearch(int, int) override {}
    void NotePage(u32 d, int block, int index, u16 active) override;
    void NoteFound(u32 d, int block, int index) override;
    int AnalyzeAnswer(int) const override { return 1; }

private:
    void ReportTableShort(u32 s, u32 j);
};
