// "NewSTO MP With BBT": 16 partitions laid out like the multiple-partition
// skip schemes; a partition with an Attribute keeps its data at the end of
// its area and skips bad blocks downward.  Per socket a two-bit bad-block
// table ("Bbt0" primary, "1tbB" mirror, version byte) goes into page 0 of
// the two top logical blocks with a three-byte line/column code per 512-byte
// sector, and such tables are read back from devices programmed before.
#pragma once

#include <cstdint>

#include "bbm/bbt_table.h"
#include "bbm/schemes/partition/partition_kit.h"

namespace newsto {

// Three code bytes of a 256- or 512-byte block; the block is taken with the
// four bytes of every 32-bit group reversed.
void ECC_Marlowe_3BYTE(const std::uint8_t* data, std::uint32_t size, std::uint8_t code[3]);

}  // namespace newsto

class BBMgr_NewSTO : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_NewSTO() override;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return false; }
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, std::uint16_t* cells[4]) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_blk_bad_max); }
    bool BB_GetBadBlockInfo(std::uint8_t* bb_bytes) override;

    u32 PartAttribute(u32 i) const { return m_dwPartAttribute[i]; }

protected:
    void ReadPartitionSettings() override;
    void ProgramDisablePass() override;

private:
    bool HasAttribute(u32 i) const { return m_dwPartAttribute[i] != mpf::kUnused; }
    u32 DataStart(u32 i) const;
    u32 DataEnd(u32 i) const;  // exclusive
    void MapNewSTOBlocks();
    // Whether a logical block is one of a partition's image blocks.
    bool InData(u32 logical) const;
    // The two table blocks of socket s on good blocks of their own.
    void PlaceTables(u32 s);
    void LeaveOutUnmapped(u32 block, DATA_MODE_E& mode, u8* data[4]) const;
    void CreateBBT();
    // The table: "Bbt0"/"1tbB" and the "Version Number" behind the main
    // area; two-bit cells in the main area, a bad block written and read as
    // 10 (only its low bit cleared); read back from page 0 of the top
    // blocks, as many as may be bad.
    bbt::Descriptor Table() const;
    [[noreturn]] void NoWideBus();

    u32 m_dwPartAttribute[16] = {};
    u32 m_dwVersionNumber = 0;
    u8* m_pBBTablePage[4] = {};
    u8* m_pReadPageBuf[4] = {};
    u8* m_BadBlockInfo_p = nullptr;
    bbt::Scan m_scan;
};
