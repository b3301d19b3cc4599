// "Skip_iMX51_2Kpage": i.MX51 controller with 2048-byte pages.  The data
// skip bad blocks from block 0 upward; partitions given in bytes decide
// which logical blocks are programmed; the last two device blocks get, per
// socket, a two-bit bad-block table in page 0: "Bbt0" in block D - 1 and
// its mirror "1tbB" in block D - 2, each with the 8-byte BCH code of the
// i.MX51 boot ROM over its first 520 bytes.  Each table page image is a
// whole device page (main and spare), 0xFF past the code.
#pragma once

#include "bbm/schemes/skip_tables/skip_tables_kit.h"

class BBMgr_Skip_iMX51_2Kpage : public SkipTableScheme {
public:
    explicit BBMgr_Skip_iMX51_2Kpage(const SchemeArgs& args);
    ~BBMgr_Skip_iMX51_2Kpage() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override { return TopTablePreProgBlock(index, phys); }

    // One socket's area: the mirror page, then the main page.
    u32 AreaBytes() const { return 2 * m_dwPageBytes; }
    u8* MirrorPage(int s) const { return m_pBBTBuf + std::size_t(s) * AreaBytes(); }
    u8* MainPage(int s) const { return MirrorPage(s) + m_dwPageBytes; }

protected:
    // A partition's "SMP Partition <n> Start", "End" and "Length", in bytes.
    struct PartitionSettings {
        u32 start = 0, end = 0, length = 0;
    };
    // The steps of Initialize, in their order.
    void ReadPartitionCount();
    PartitionSettings ReadPartition(u32 i);
    void TakePartition(u32 i, const PartitionSettings& p);
    void CheckGeometry();
    void EnableBlocks();
    void AllocateTablePages();

    // Signature of the main table or the mirror, and sector 0's code.
    void Sign(u8* page, bool main);

    u8* m_pBBTBuf = nullptr;
    u32 m_dwPartNum = 0;
    u32 m_dwPartStart[16] = {};
    u32 m_dwPartEnd[16] = {};
    u32 m_dwPartLength[16] = {};
};
