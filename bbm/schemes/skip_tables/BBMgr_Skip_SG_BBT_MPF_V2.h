// "Skip SG BBT MPF V2" and its two-page twin: the SG two-copy table in the
// two highest good blocks and the "QMP Partition" layout, with each table
// page protected by the 18-bit BCH code (two 1024-byte chunks, each
// followed by its 32 code bytes), and the table read back before
// programming: a device that already carries one keeps the bad blocks its
// table lists.
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF.h"

class BBMgr_Skip_SG_BBT_MPF_V2 : public BBMgr_SG_BBT_MPF {
public:
    using BBMgr_SG_BBT_MPF::BBMgr_SG_BBT_MPF;
    ~BBMgr_Skip_SG_BBT_MPF_V2() override;

    void Initialize() override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    // Header and bitmap page of every block the two copies can lie in.
    int BB_TableGetNumPages() override { return int(bbt::SearchedPages(Table())); }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* cells[4]) override;
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    u32 TableFound(int s) const { return m_scan.Block(u32(s)); }
    int LastTablePage() const { return m_scan.Index(); }
    u32 PartGap(u32 i) const { return m_dwPartGap[i]; }

protected:
    // Table pages written in each table block.
    virtual u32 TablePages() const { return 4; }

    // The set-up: table bytes, bitmap size, partitions, maps, gaps, then
    // the two table blocks enabled (else one more commit) and the work space.
    void InitSteps(bool table_blocks, bool work_space);
    void TakeTableInfo();
    void CheckOnePageBitmap();
    // Disables the gaps around the partitions, last partition first, with
    // one commit after each.
    void DisableGaps();
    // Partition maps, table placement and images (without page code).
    void BuildMapsAndTables();
    void AddBchCodes();
    // The blocks from the device end down that can hold a table copy: the
    // two top good blocks lie at most `m_blk_bad_max` blocks lower.
    u32 TableCandidates() const { return m_blk_bad_max + 2 < m_dev_blocks ? m_blk_bad_max + 2 : m_dev_blocks; }
    // The SG table, searched in header and bitmap page of every candidate.
    bbt::Descriptor Table() const;
    // Takes socket s's table over from the bitmap page of `block` when the
    // header read before it belongs to this block and the bitmap agrees
    // with where the writer puts that copy.
    bool TakeOverBitmap(int s, const u16* cells, u32 block);

    u32 m_dwPartGap[16] = {};
    u8* m_pbyBBTInfo = nullptr;
    // Per socket, the block whose header page was the last one recognised
    // (kNoBlock: none) and the copy number it gives.
    u32 m_dwHdrBlock[4] = {kNoBlock, kNoBlock, kNoBlock, kNoBlock};
    u32 m_dwHdrCopy[4] = {};
    // The tables found and the bad blocks their bitmaps list.
    bbt::Scan m_scan;
};
