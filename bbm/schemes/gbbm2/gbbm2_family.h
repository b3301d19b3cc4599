// Common ground of the GBBM2 family of schemes (Samsung flash drivers with a
// reserved block area, the RBA, at the end of the device).
//
// Every bad block outside the RBA is replaced one for one by a good block of
// the RBA: bad blocks of the unlocked area (from the unlocked start up to the
// RBA) by the next good blocks upward after the special blocks at the RBA
// start, bad blocks of the locked area (below the unlocked start) by the next
// good blocks downward below the special blocks at the device end.  Bad
// blocks inside the RBA keep themselves.  The special blocks carry the flash
// driver's control pages ("ULOCKPCH", "LOCKPCHD"), the bad-block map pages
// (UBMP, LBMP) and, in the partition variants, a partition page.
//
// This class holds the areas, the per-socket special blocks, the replacement
// pass, the image-block translation and the builders of the page images;
// each scheme class of the family states its own layout, pages and page
// delivery.
#pragma once

#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/gbbm2/xsr_partitions.h"

class GBBM2Family : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    // Image blocks from the UBA start, replaced where a socket has them bad;
    // the special blocks follow the image blocks.
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page) override;
    std::uint32_t NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page) override;
    // The base checks, then the special blocks and pages of the new devices.
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    ~GBBM2Family() override;

    // Special blocks, replacements and page images of every socket;
    // nonzero = stop.
    virtual int PCBBufferGenerate() = 0;
    // Special and replacement blocks of every socket; 0 = success.
    virtual int CalculateReplacementBlks();

    // Page kinds of the spare-area builders.
    enum PageKind : std::uint8_t {
        KIND_UPCB = 0,     // unlocked control page "ULOCKPCH"
        KIND_PART = 1,     // partition page
        KIND_LPCB = 2,     // locked control page "LOCKPCHD"
        KIND_UBMP = 3,     // unlocked-area map page
        KIND_LBMP = 4,     // locked-area map page
        KIND_MAPHEAD = 5,  // map header only
    };

    // The 16-byte spare layout of 512-byte pages on an 8-bit bus: page
    // address (kinds 0, 2, 3), marker and the sector code of the main area.
    void SetSpareAreaValues(std::uint8_t* page, std::uint8_t* spare, std::uint8_t kind);
    // Large-page spare: bytes 0-7 FF FF FF FF FF FE FF FF.
    void SetSpareAreaValuesLargeDW(std::uint8_t* page, std::uint8_t* spare, std::uint8_t kind);

    // Areas (settings).
    std::uint32_t m_usRBAStartNo = 0;
    std::uint32_t m_usRBABlkAmount = 0;
    std::uint32_t m_usUBAStartNo = 0;
    std::uint32_t m_dwUserBlocks = 0;
    std::uint32_t m_UnlockedAreaStartBlk = 0;

    // Special blocks per socket; the three-block schemes use the UPCB pair
    // and the first LPCB only.
    std::uint32_t m_first_blank_blk[4] = {};
    std::uint32_t m_second_blank_blk[4] = {};
    std::uint32_t m_first_UPCB_blk[4] = {};
    std::uint32_t m_second_UPCB_blk[4] = {};
    std::uint32_t m_first_LPCB_blk[4] = {};
    std::uint32_t m_second_LPCB_blk[4] = {};

    std::uint32_t m_dwPageBytes = 0;
    std::uint8_t* m_pUPCBPage[4] = {};
    std::uint8_t* m_pPartPage[4] = {};
    std::uint8_t* m_pLPCBPage[4] = {};
    std::uint8_t* m_pUBMPPage[4] = {};
    std::uint8_t* m_pLBMPPage[4] = {};
    std::uint8_t* m_pPageBuf[4] = {};
    std::uint8_t* m_pMapHeadPage = nullptr;
    std::uint8_t* m_pBlankPage = nullptr;
    // Own copy of an image page fetched from outside the current window.
    std::uint8_t* m_pExtraPage = nullptr;

protected:
    // Geometry of the family member, set by each scheme's constructor.
    struct Layout {
        const char* dtor_text;     // destructor's debug-console line
        int specials;              // 3 or 6 special blocks
        std::uint32_t* upward[4];  // taken from the RBA start upward, in order
        int n_upward;
        std::uint32_t* downward[2];  // taken from the device end downward, in order
        int n_downward;
        std::uint32_t* logical[6];  // special block k of logical m_dwUserBlocks + k
        std::uint32_t boot_blocks;  // bad blocks below this get no replacement
        bool report_blocks;         // debug line per socket after the pass
    };
    Layout m_layout{};

    // The mandatory setting, 553 "Missing parameter: %s" when absent.
    std::uint32_t Setting(const char* name, std::uint16_t line);

    // "Unlocked area: Start block" and "RBA area: Number of blocks", the
    // list size (RBA minus the special blocks), then the base set-up.
    void ReadUnlockedAndBaseInit(std::uint32_t& unlocked);
    // Page buffers of m_dwPageBytes, all 0xFF, from the host's allocator.
    void AllocatePages(bool with_part, bool with_maphead);
    // One more such page (returned with HostFree).
    std::uint8_t* TakePage();
    // The seven area checks of the UBA-based schemes, then the user blocks.
    void CheckAreas();
    // The special blocks follow the user blocks in the image, and the host
    // walks no further than the image: an image that ends before them
    // (the device would lack its control and map pages) is error 553.
    void CheckImageReachesSpecials();
    // Program and erase enabled for the special blocks outside the read range.
    void EnableSpecialBlocks();

    bool IsBad(int s, std::uint32_t block) const;
    // repl_block of the block's first entry, or the block itself.
    std::uint32_t Replacement(int s, std::uint32_t block) const;

    // ---- page images ----

    // "ULOCKPCH" / "LOCKPCHD", version 1, the named block, eight zeros.
    void BuildControlPage(std::uint8_t* page, const char* signature, std::uint32_t block);
    // FE FC, version, then the entries of the socket's list with
    // lo <= bad block < hi: {bad, replacement - RBA start}; 0xFF after them.
    void BuildMapPage(std::uint8_t* page, int s, std::uint32_t lo, std::uint32_t hi, std::uint16_t version);
    // Pairs of bytes exchanged when a 16-bit job stores its data high byte
    // first.
    bool SwapNeeded();
    void SwapPage(std::uint8_t* page);
    // Posts the "map table too small" report; true when the socket may not
    // get pages (128 or more listed blocks).  Sets result to 1 when the host
    // ends the operation.
    bool MapTableTooSmall(int s, int& result);

    // Spare of the 512-byte 16-bit pages of the XSR and PIA variants: FE at
    // bytes 5 and 21, the rest 0xFF.
    void SetSpareWide512(std::uint8_t* spare);
    // 552 "Under development." / "Not defined spare area." for a page size
    // without a spare layout.
    void UnsupportedPageSize();

    // ---- page delivery ----

    // Bytes of a page image: 16-byte spare chunk j at 0x800 + 16 j, 512-byte
    // sector j at 0x200 j.  Assembly needs room for the four chunks.
    void CheckAssemblyFits();
    // m_pPageBuf[s] filled with 0xFF, then the four sectors and chunks from
    // the sources (null = leave 0xFF).
    std::uint8_t* Assemble(int s, const std::uint8_t* const sectors[4], const std::uint8_t* const chunks[4]);
    // Page 1 of a control block on large pages: the map page's first sector
    // in sectors 0 and 1, and what follows it in sectors 2 and 3 (by
    // default only the map header, in an otherwise blank sector pair).
    virtual std::uint8_t* MapSectorPage(int s, const std::uint8_t* map);
    // m_pPageBuf[s] = page image x with its first 512 bytes repeated at 512.
    std::uint8_t* Doubled(int s, const std::uint8_t* x);
    // All sockets get page[s].
    static void PerDut(DATA_MODE_E& mode, std::uint8_t* data[4], std::uint8_t* const page[4]);
    void Blank(DATA_MODE_E& mode, std::uint8_t* data[4], bool all_duts);
    // k = log - m_dwUserBlocks of a special page, after the range checks.
    std::uint32_t SpecialIndex(std::uint32_t log, std::uint32_t page);
    // One image page straight from the image, for all sockets; pages
    // outside the window are fetched from the host into an own buffer.
    std::uint8_t* ImagePage(std::uint32_t block, std::uint32_t page, ImagePageInfo& window);

    // ---- partitions ----
    XsrPartitions m_parts;
    XsrPartEntry* m_pPartEntry = nullptr;  // 31 entries
    // Entry table from the partition settings (units from "Partition Table
    // Format start size").
    void BuildPartEntries();

private:
    void FreePages();
};
