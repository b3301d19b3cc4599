// "ST Skip Bad Blocks": the plain skip layout plus, per socket, a U-Boot
// style two-bit bad-block table as STMicroelectronics platforms keep it: a
// main copy in the socket's highest good block and a mirror in the next
// good block below, each with the bitmap in page 0 and a signature page
// ("Bbt0" / "1tbB" and a version text) in its last page, all coded with the
// 18-bit BCH code in 1024-byte chunks.  A device that already carries a
// main table has its bad blocks read back from it.
#pragma once

#include "bbm/bbt_table.h"
#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_ST_SKIP_BBT : public BBMgr_Skip {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    explicit BBMgr_ST_SKIP_BBT(const SchemeArgs& args);
    ~BBMgr_ST_SKIP_BBT() override;

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int GetNumBlocksPreProg() override { return 1; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override;

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return static_cast<int>(bbt::SearchedPages(Table())); }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* cells[4]) override;
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    // The signature page, as built for an 8-bit bus.
    static void BuildSignaturePage(u8* page, u32 bytes, bool main);
    // The page code over m_page_size / 1024 chunks.
    void CalculateECC(u8* page);

    u32 MainLocation(int s) const { return m_location_main[s]; }
    u32 MirrorLocation(int s) const { return m_location_mirror[s]; }
    u32 MainLogBlock() const { return m_dwMainLogBlock; }
    u32 MirrorLogBlock() const { return m_dwMirrorLogBlock; }

private:
    // The table: the bitmap's cells in page 0's main area, the signature
    // page in the block's last page.
    bbt::Descriptor Table() const;
    void Log(const char* fmt, ...);
    void MakeSpare(u8* page);
    void MapBlocks();

    u8* m_pReadBuf[4];
    u8* m_pBBInfo;
    // Which sockets showed a signature page; the bitmaps' bad blocks.
    bbt::Scan m_scan;
    u8* m_bBBT_mirror_sig;
    u8* m_bBBT_main_sig;
    u8* m_pBBTPage[4];
    u32 m_location_mirror[4];
    u32 m_location_main[4];
    u32 m_dwMirrorLogBlock;
    u32 m_dwMainLogBlock;
};
