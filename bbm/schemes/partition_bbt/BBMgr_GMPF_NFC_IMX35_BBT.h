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
#include "bbm/schemes/partition_bbt/gmpf_partitions.h"

namespace bbt {

// The NFC layout's cells: 16 spare bytes after every 512 data bytes.
constexpr Cells kNfcCells{2, 0, false, 0, 0xFFFFFFFFu, 512, 16};
// Cells with only sector 0's spare bytes between them (the table ends
// before sector 1's).
constexpr Cells kFirstSpareCells{2, 0, false, 0, 0xFFFFFFFFu, 512, 16, 1};

// The NFC table: "Bbt0"/"1tbB" and version 1 in sector 0's spare bytes (the
// erased byte behind the version is part of the header), its cells in the
// NFC layout, read back from the device's last four blocks upward.
constexpr Descriptor kNfcTable{Signature{kMainSig, kMirrorSig, 4, 512, 516, 1}, kNfcCells, 0x01,
                               Search{4, 1, 1, true}};
// The same header with cells only in sector 0's and sector 1's data.
constexpr Descriptor kFirstSpareTable{kNfcTable.sig, kFirstSpareCells, 0x01, kNfcTable.search};

// Known check bytes of sector 0 of an empty main / mirror table page.
extern const std::uint8_t kMainSigEcc[9];
extern const std::uint8_t kMirrorSigEcc[9];

}  // namespace bbt

class BBMgr_GMPF_NFC_IMX35_BBT : public GmpfPartitions {
public:
    explicit BBMgr_GMPF_NFC_IMX35_BBT(const SchemeArgs& args);

    void Initialize() override;
    // The page from BuildPage, without the sockets that LeaveOutUnmapped
    // leaves out.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    // In table mode the main table and its mirror are written and verified
    // before the image, whether the image reaches them or not.
    int GetNumBlocksPreProg() override;
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* cells[4]) override;
    int BB_TableGetNumPages() override
    {
        return static_cast<int>(bbt::SearchedPages(Table()) + LowerTableBlocks());
    }
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    // Read-only view for tests.
    const u8* TablePage(u32 s) const { return m_pPageBuf[s]; }

protected:
    // ---- steps of Initialize ------------------------------------------------
    // Scheme settings and the start-up line (before the base Initialize);
    // then the page buffers and the partition kit's set-up.
    virtual void ReadSchemeSettings();
    // A LengthText of null: the older checks, without the Length.
    void CheckPartition(u32 i) override;
    // Every used partition on the device, at least one used, the table
    // layout.
    void AfterPartitionSettings() override;
    // Refuses a layout whose table pages would not fit the page.
    virtual void CheckTableLayout();
    void EnablePlan() override;
    // Program enables of the table blocks (main, and mirror where there is one).
    void EnableTableBlocks();
    // The kit's maps, each filled as the identity.
    void AllocateMaps() override;
    [[noreturn]] void RefuseMarkOffset(u32 offset) override;

    // ---- mapping ------------------------------------------------------------
    // True for a partition mapped forward from its start (SkipMap).
    virtual bool IsForward(u32 j) const;
    void MapPartition(u32 s, u32 j) override;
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
    // Partition tables and mapped blocks after a power-up.
    virtual void PrintAfterMap();
    // Whether a listed bad block that keeps its place is shown as mapped
    // onto itself rather than as not used.
    virtual bool ShowsUnmovedBlocks() const { return false; }

    // ---- the table ------------------------------------------------------------
    // The scheme's table format (kNfcTable unless the scheme says otherwise):
    // written into its table pages, searched for and read back.
    virtual bbt::Descriptor Table() const { return bbt::kNfcTable; }

    // ---- read-back ------------------------------------------------------------
    // The blocks the table's search names (the four top blocks) are read
    // first; then, while some socket has shown no table, the blocks below
    // them where a main table may lie: the table partition's blocks above at
    // most m_blk_bad_max bad ones.
    virtual u32 LowerTableBlocks() const;
    int TableBlockRead(int index) const;
    // The answer to a page read back: go on reading.
    int MoreTablePages(int index) const;
    // What BB_TableAnalyzeResult does with each page read back, in its
    // order: the search noted (before the page index is checked), each
    // active socket's page noted, taken or not (AcceptsTable; by default
    // the main table's whole header), a table taken noted, the answer.
    virtual void NoteSearch(int index, int block);
    virtual void NotePage(u32 d, int block, int index, u16 active);
    virtual bool AcceptsTable(u32 d, const u8* page) const;
    virtual void NoteFound(u32 d, int block, int index);
    virtual int AnalyzeAnswer(int index) const { return MoreTablePages(index); }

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
    // The table page read back on socket d from `block` taken into the
    // scan: its bad cells (within the main area) into m_pBBInfo; the
    // table's own block marked bad is handled by OwnBlockMarked.
    void AddTableCells(u32 d, int block, int index);
    virtual void OwnBlockMarked(u32 d, int block, int index, u32 i);
    // The prefix of the read-back's lines.
    virtual const char* ReadBackPrefix() const { return "GMPF_NFC_BBT_ECC- "; }
    void SetTableBlockEnable(u32 block, u32 enable);
    // Bytes of one page as delivered: 16-bit words swapped when needed.
    bool HostWantsSwap();

    void Flexmemcpy(u8* dst, u8* src, u32 words, u8 width);
    static void SwapEndianBuff(u8* buf, u32 len);

    bool Active(u32 d) const { return (m_active & (1u << d)) != 0; }
    u16 m_active = 0;
    // The read-back's findings.
    bbt::Scan m_scan;

public:
    u32 m_dwBBTEnabled;
};
