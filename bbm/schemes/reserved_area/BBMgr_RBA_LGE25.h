// "RBALGE25": bad blocks below a reserved block area (RBA) at the top of the
// device are relocated to good RBA blocks taken from the device end
// downwards, and each socket's relocations are written as the RBA bad-block
// table into page 0 of two table blocks below the RBA.  The table page and
// the filler page of the table blocks carry a 4-bit BCH code per 512 bytes.
//
// The class also holds what the RBA table family shares (RBALGE22,
// RBALGE14, the BCM reserved style and HYUNDAI derive from it): the maps,
// the page buffers, the replacement search and the table header.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgrRBALGE25 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrRBALGE25() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    // The table header of one socket.
    struct BadBlkInfo {
        std::uint32_t dwSignature;
        std::uint32_t dwBadBlkCnt;
        std::uint32_t dwReDirectBlkIdx;
        std::uint8_t* pScratch;
    };

    std::uint32_t m_usRBAStart = 0;
    std::uint32_t m_usRBABlkAmount = 0;
    std::uint32_t m_usUBAStartNo = 0;
    std::uint32_t m_dwUserBlocks = 0;
    std::uint32_t m_dwBBTBlock = 0;
    std::uint32_t m_dwBBTDupBlock = 0;
    std::uint8_t* m_pPageBuf[4] = {};
    BadBlkInfo m_stBadBlkInfo[4] = {};
    std::uint32_t* m_dwBlockMap[4] = {};
    std::uint8_t* m_PBankpage = nullptr;

    // The 4-bit BCH code over GF(2^14) of every 512-byte chunk of the page
    // into spare bytes 9..15 of the chunk's 16-byte group.
    void SetSpareAreaValues(std::uint8_t* main, std::uint8_t* spare);

protected:
    // Layout constants of the scheme.
    virtual void SetConstants();
    // What the destructor writes to the debug console.
    virtual const char* DtorText() const { return "BBMgrRBALGE25: dtor\n"; }
    // The spare code of a synthesized page (main area + spare).
    virtual void SpareCode(std::uint8_t* page) { SetSpareAreaValues(page, page + m_mainarea_sz_bytes); }
    // Bytes each relocation pair takes in the table page.
    virtual std::uint32_t PairBytes() const { return 8; }

    virtual void MapBlocks();
    // Writes each socket's table page: the header, then the relocation
    // pairs of the listed blocks below TableEnd(), then the spare code.
    virtual void BMPBufferGenerate();
    // The listed blocks from here up are not written into the table.
    virtual std::uint32_t TableEnd() const { return m_usRBAStart; }
    // Pages 1 and up of the table blocks: the filler page (true) or the
    // image's own pages.
    virtual bool FillerPages() const { return true; }

    // ---- shared steps ----
    // The event-log lines "Device Total Blocks=..." and "User Block Start=...".
    void PostAreaLines(bool with_rba_amount);
    // The four layout checks (error 553).
    void CheckLayout();
    // The RBA and the table must fit this device and page: the fixed
    // layouts refuse devices or pages they were not made for.
    void CheckFits(std::uint32_t first_table_block, std::uint32_t pair_limit, std::uint32_t spare_needed);
    // 16 spare bytes for every 512 main bytes (a remainder counting as one).
    std::uint32_t ChunkSpareBytes() const { return 16 * ((m_mainarea_sz_bytes + 511) / 512); }
    // Per-socket maps (0xFF) and page buffers (fill), once per object.
    void AllocateSocketBuffers(std::uint8_t fill);
    std::uint8_t* Alloc(std::uint32_t bytes, const char* what);
    void Free(void* p);
    std::uint32_t PageBytes() const { return (m_page_size + m_spare_sz) * m_dev_word_size; }
    bool Listed(int s, std::uint32_t block) const;
    // Replacement search from `top` downward over candidates above `floor`
    // (or at `floor` when `floor_included`); entries whose bad block lies
    // at or above `limit` (or above, when `limit_included` is false) end
    // the search.  Returns the count of handed-out replacements plus passed
    // bad blocks, and the next candidate in *next.  Blocks that receive no
    // replacement keep repl_block 0; *exhausted tells whether any did.
    struct Search {
        std::uint32_t top;
        std::uint32_t floor;
        bool floor_included;
        std::uint32_t limit;
        bool limit_included;
        bool count_replacements;
    };
    std::uint32_t Replace(int s, const Search& how, std::uint32_t* next, bool* exhausted);
    void PostNotEnoughReserved(int s);
    // The debug lines that open a relocation pass.
    void DumpBadBlockCounts() const;
    // Starts socket s's relocation afresh: the header's signature, no
    // replacement handed out yet, and a socket whose bad blocks outnumber
    // the reserve reported.
    void StartSocket(int s, std::uint32_t signature);
    // Reports socket s when its block 0 is listed.
    void ReportBadBlockZero(int s);
    // The listed blocks of socket s below `end`.
    std::uint32_t CountListedBelow(int s, std::uint32_t end) const;
    // The replacement search into socket s's header: `counted` plus what
    // the search counts, and its next candidate; a socket left without
    // replacements reported.
    void ReplaceIntoHeader(int s, const Search& how, std::uint32_t counted);
    void ReportSocket(int s, const char* line);
    // map[b] = b + shift, or the replacement of that block when it is
    // listed below `below` and received one.
    void MapWithReplacements(int s, std::uint32_t shift, std::uint32_t below, const char* dbg);
    // Debug dump of the translated blocks.
    void DumpMaps() const;
    void DumpPage(const std::uint8_t* p, std::uint32_t bytes, const char* title) const;
};
