// "Generic MPF NFC BBT ECC": 16 partitions from the "QMP Partition" settings,
// each socket's bad blocks skipped inside every partition but the last; the
// last one holds the device's bad-block table, in the highest good block
// below its end.  The table is a two-bit-per-block "Bbt0" page (and its
// "1tbB" mirror) in the i.MX NFC sector layout with the controller's
// Reed-Solomon check bytes, written into page 0 of the last two logical
// blocks and read back from the device's last four blocks, so that devices
// programmed before keep the bad blocks their table lists.
//
// This class is the first of a family: the IMX25, NFC_IMX_ECC, IMX27,
// Xilinx, MPC8313 and BCH24_45 table schemes derive from it and state only
// how they differ (enable plan, table block placement, table page layout,
// read-back rules, logging).
#pragma once

#include <cstdint>

#include "bbm/bbt_table.h"
#include "bbm/schemes/partition/partition_kit.h"

namespace bbt {

// The NFC layout's cells: 16 spare bytes after every 512 data bytes.
constexpr Cells kNfcCells{2, 0, false, 0, 0xFFFFFFFFu, 512, 16};
// Cells with only sector 0's spare bytes between them (the table ends
// before sector 1's).
constexpr Cells kFirstSpareCells{2, 0, false, 0, 0xFFFFFFFFu, 512, 16, 1};

// Known check bytes of sector 0 of an empty main / mirror table page.
extern const std::uint8_t kMainSigEcc[9];
extern const std::uint8_t kMirrorSigEcc[9];

}  // namespace bbt

class BBMgr_GMPF_NFC_IMX35_BBT : public MpfSkeleton16 {
public:
    explicit BBMgr_GMPF_NFC_IMX35_BBT(const SchemeArgs& args);
    ~BBMgr_GMPF_NFC_IMX35_BBT() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The page from BuildPage, without the sockets that LeaveOutUnmapped
    // leaves out.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    // In table mode the main table and its mirror are written and verified
    // before the image, whether the image reaches them or not.
    int GetNumBlocksPreProg() override;
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* cells[4]) override;
    int BB_TableGetNumPages() override { return 4 + static_cast<int>(LowerTableBlocks()); }
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    // Rebuilds the per-socket maps from the bad-block lists.
    void MapBlocks();

    // Read-only views for tests.
    u32 PartCount() const { return m_dwPartCount; }
    const u8* TablePage(u32 s) const { return m_pPageBuf[s]; }

protected:
    // ---- steps of Initialize ------------------------------------------------
    // Scheme settings and the start-up line (before the base Initialize).
    virtual void ReadSchemeSettings();
    // Page buffers and per-block bytes; failures raise 553 unless the
    // scheme lets them pass.
    virtual bool ChecksAlloc() const { return true; }
    void AllocateBuffers();
    void ReadPartitionSettings() override;
    // Text of the Length check; null: Length is not compared with the size.
    virtual const char* LengthText() const { return "Partition length exceeds partition size."; }
    // Refuses a layout whose table pages would not fit the page.
    virtual void CheckTableLayout();
    void ProgramDisablePass() override;
    // Program enables of the table blocks (main, and mirror where there is one).
    void EnableTableBlocks();
    void AllocateMaps() override;
    void BuildMarkTable() override;

    // ---- mapping ------------------------------------------------------------
    // True for a partition mapped forward from its start.
    virtual bool IsForward(u32 j) const;
    void ForwardMap(u32 s, u32 j);
    // The table partition j of socket s (IsForward false): the tables on
    // its highest good blocks, its image blocks on the good blocks the
    // tables leave, from its end downward or, with TableDataFromStart, from
    // its start upward.  A block left without a good block is not mapped
    // (kUnmapped) and its socket is reported.
    virtual void MapTablePartition(u32 s, u32 j);
    virtual bool TableDataFromStart() const { return false; }
    // The highest block at or below `from` not in the run of listed bad
    // blocks of socket s that ends at the top of its list at `from`;
    // `top` (list entries not yet used, counted from the top) is updated.
    u32 StepBelowBadRun(u32 s, u32 from, u32& top) const;
    // False where logical block m_dev_blocks - 2 holds no mirror table.
    virtual bool HasMirror() const { return true; }
    // After the partitions of socket s are mapped.
    virtual void AfterSocketMap(u32 /*s*/) {}
    bool IsListedBad(u32 s, u32 block) const;
    virtual const char* OverflowText() const { return "Not enough blocks in partition %d on DUT%d \n"; }
    virtual const char* EndAssertText() const { return "assert failed: endPart<m_dev_blocks"; }
    // Partition tables and mapped blocks after a power-up.
    virtual void PrintAfterMap();
    // Whether a listed bad block that keeps its place is shown as mapped
    // onto itself rather than as not used.
    virtual bool ShowsUnmovedBlocks() const { return false; }
    void PrintPartitionTable(int dut, int partition);
    void PrintMappedBlocks(int dut, bool show_unmoved);

    // ---- read-back ------------------------------------------------------------
    // The four top blocks are read first; then, while some socket has shown
    // no table, the blocks below them where a main table may lie: the
    // table partition's blocks above at most m_blk_bad_max bad ones.
    virtual u32 LowerTableBlocks() const;
    int TableBlockRead(int index) const;
    // The answer to a page read back: go on reading.
    int MoreTablePages(int index) const;

    // ---- table pages ----------------------------------------------------------
    // The page as the scheme lays it out, before LeaveOutUnmapped.
    virtual void BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window);
    void FillPageBufs();
    // Sockets whose map leaves `block` without a block of the device get
    // no data for its pages.
    void LeaveOutUnmapped(u32 block, DATA_MODE_E& mode, u8* data[4]) const;
    // Table page of socket d for table block `logical` (the main table's or
    // the mirror's) into m_pPageBuf[d].
    virtual void BuildTablePage(u32 d, u32 logical);
    // Page 0 of a table block: BuildTablePage's page for every active socket.
    void PutTablePages(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]);
    // BuildPage of the schemes that log every request for page 0 of a table
    // block, before they look at the table setting.
    void BuildPageLoggingRequests(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window);
    // Table page of socket d as read back: cells[d] turned into bytes in
    // m_pPageBuf[d].
    void CopyReadBack(u32 d, u16* cells);
    // Bad cells of a table page read back on socket d from `block` (cells
    // laid out as `cells`, within the main area) into m_pBBInfo; the
    // table's own block marked bad is handled by OwnBlockMarked.
    void AddTableCells(u32 d, int block, int index, bbt::Cells cells);
    virtual void OwnBlockMarked(u32 d, int block, int index, u32 i);
    // Where the read-back finds table byte i, and the prefix of its lines.
    virtual bbt::Cells ReadBackCells() const { return bbt::kNfcCells; }
    virtual const char* ReadBackPrefix() const { return "GMPF_NFC_BBT_ECC- "; }
    void SetTableBlockEnable(u32 block, u32 enable);
    // Bytes of one page as delivered: 16-bit words swapped when needed.
    bool HostWantsSwap();

    void Flexmemcpy(u8* dst, u8* src, u32 words, u8 width);
    static void SwapEndianBuff(u8* buf, u32 len);

    bool Active(u32 d) const { return (m_active & (1u << d)) != 0; }
    u16 m_active = 0;

public:
    u8* m_pPageBuf[4];
    int m_iBBTPageIndex;
    u8* m_pBBInfo;
    u32 m_dwBBTBlock[4];
    u32 m_dwPartCount;
    u32 m_dwBBTEnabled;
    u32 m_dwDbgLevel;
};
