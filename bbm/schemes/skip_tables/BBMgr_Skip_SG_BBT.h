// "Skip_SG_BBT": the image skips bad blocks from block 0 upward, and every
// socket gets a two-copy bad-block table in its two highest good blocks.
//
// Each copy is two pages: a header page ("BBT\0", copy number, bitmap
// length, bad-block count) and a bitmap page with two bits per device
// block (11 good, 00 bad).  Without the controller's hardware ECC the spare
// area of both pages carries one 16-bit software code per 256 main bytes.
// The page images live in the host's work space, four per socket:
// BBT0 header, BBT0 bitmap, BBT1 header, BBT1 bitmap.
//
// The table format, its page code and the placement of the copies are
// shared by the SG partition variants, which derive from this class.
#pragma once

#include <cstdint>

#include "bbm/bbt_table.h"
#include "bbm/schemes/skip_tables/skip_tables_kit.h"

namespace sgbbt {

// "BBT\0", the start of both copies' header page (the copy number is a
// header field of its own).
extern const std::uint8_t kPattern[4];
// The SG table: the header page's pattern, the bitmap page's two-bit
// cells, 00 bad.
extern const bbt::Descriptor kTable;

}  // namespace sgbbt

class BBMgr_SG_BBT : public SkipTableScheme {
public:
    // check_geometry: refuse main areas other than 2048 words and set the
    // mark offset for them.
    explicit BBMgr_SG_BBT(const SchemeArgs& args, bool check_geometry = true);
    ~BBMgr_SG_BBT() override;

    void Initialize() override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override { return TopTablePreProgBlock(index, phys); }

    // The table-page code: one 16-bit value per 256 bytes of data.
    static void NAND_m_Ecc1Calculate(const u8* data, u16* code, u32 bytes);

    // Page image `image` (0 BBT0 header, 1 BBT0 bitmap, 2 BBT1 header, 3
    // BBT1 bitmap) of socket s in the work space.
    u8* TablePage(int s, int image) const { return m_pWorkSpace + (std::size_t(s) * 4 + image) * m_dwPageBytes; }

    static constexpr u32 kMinWorkSpace = 33792;  // 16 pages of 2048 + 64 bytes

protected:
    // Debug-console line of the destructor.

    // Reads "Hardware ECC" and posts its line into m_szText.
    void ReadHardwareEcc();
    // Refuses a device whose bitmap does not fit one page.
    void CheckBitmapFits();
    // Enables programming of the two table blocks, then commits.
    void EnableTableBlocks();
    // Takes the work space; too small: error 545 with `prefix` followed by
    // the work-space text.
    void TakeWorkSpace(const char* prefix);
    // Bytes 0 .. zeros-1 of each copy 0x00, the rest 0xFF.
    void ResetImages(u32 zeros);
    // BBT0 and BBT1 on the two highest good blocks of every socket.
    void PlaceTableBlocks();
    // Header fields 0..19 (bitmap field = `length`) and the bitmap of socket s.
    void BuildTable(int s, u32 length);
    // The 16-bit codes of the main area into the spare of all four images.
    void AddSoftwareCodes();
    void PutWordIntoWorkspace(u32 value, u32 offset);

    u32 m_dwBlockBytes;
    u8* m_pWorkSpace;
    u32 m_dwHardwareECC;
    char m_szText[100];
};
