// "Multi-Partition w NFC an BBT": the generic partitions, every one mapped
// forward around each socket's bad blocks, and a "Bbt0" table page in the
// i.MX NFC layout in page 0 of every block of the last used partition.  The
// page is built once per set of devices; tables are not read back (the
// factory marks are scanned).
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_NFC_GMPF_LinBBT : public MpfSkeleton16 {
public:
    explicit BBMgr_NFC_GMPF_LinBBT(const SchemeArgs& args);
    ~BBMgr_NFC_GMPF_LinBBT() override;

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int FillBadBlocksWithZeros() override { return 1; }
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_pMarkTemplate; }

    u32 TableStartBlock() const { return m_dwBBTStartBlock; }
    const u8* TablePage(u32 s) const { return m_pPageBuf[s]; }

protected:
    void CheckLayout() override;
    void ProgramDisablePass() override;
    void AllocateMaps() override;
    void BuildMarkTable() override {}
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }

private:
    void BuildTablePage(u32 s);

    u16* m_pMarkTemplate;
    u32 m_dwBBTStartBlock;
    u8* m_pPageBuf[4];
};
