// "Skip BBT With 7ByteECC": 8-bit devices with 2048 + 64-byte pages and
// 64 pages a block.  Every logical block skips bad blocks from block 0
// upward.  The pages of logical blocks 0 and 1 are boot pages that get,
// per socket, where logical blocks 1, 2 and 3 landed; page 0 of logical
// blocks 2 and 3 gets the socket's bad-block list (little-endian 16-bit
// block numbers) and the place of the other list block.  Every page the
// scheme changes carries the 7-byte BCH code (t = 4 over GF(2^13)) of its
// first 520 bytes at byte 520.
//
// Devices that already carry a list (bytes 512..513 of the list page =
// BB FF) give their bad blocks from it instead of the factory marks; the
// list block is named by byte 517 of block 0's page 0 when its byte 512
// reads 0xC9, else it is block 2.
#pragma once

#include "bbm/schemes/skip_tables/skip_tables_kit.h"

class BBMgr_SkipWithBBT7ByteECC : public SkipTableScheme {
public:
    static constexpr u32 kCodeBytes = 7;
    static constexpr u32 kListEntries = 512;  // two areas of 256

    explicit BBMgr_SkipWithBBT7ByteECC(const SchemeArgs& args);
    ~BBMgr_SkipWithBBT7ByteECC() override;

    // The code of `length` (at most 520) bytes: the 52 remainder bits from
    // the highest power down, then four 0 bits, most significant byte
    // first.  Answers -1 and writes nothing for a longer message.
    static int ecc_caculator(const u8* data, u32 length, u8 code[kCodeBytes]);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override { BlockNumTranslate_Skip(logical, phys, 0); }
    u32 NumBlocksReadGet() override { return BBMgr_Skip::NumBlocksReadGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableGetNumPages() override { return 5; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* cells[4]) override;
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

private:
    bool CreateBootPage(u32 block, u32 page, u8* data[4]);
    bool CreateBBTablePage(u32 block, u8* data[4]);
    int BBT_PageAnalyzeResult();

    u8 m_bFoundBBT[4] = {};
    u8 m_bFoundMask = 0;
    u8* m_pPageBuf[4] = {};
    u8* m_pBBInfo = nullptr;
    u16 m_wBBTBlock[4] = {2, 2, 2, 2};
    u16* m_pReadBuf[4] = {};  // one cell per bus word
};
