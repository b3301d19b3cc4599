// "Datalight FlashFX Pro 3.0": every image block goes to the block of the
// same number; the top R = floor(D x 24 / 1024) blocks are the reserved
// area, which takes each socket's bad user blocks, and two adjacent good
// blocks of it take the header copies.  Page 0 of each header block is the
// BMP page:
//
//     0  signature DB C0 95 77 7A 5C F7 2C
//     8  D - R (odd parity in bit 31)      16  the same
//     12 block-size code (parity bit 15)   20  the same
//     14 copy marker 0x0000 / 0xFFFF       22  page size 512 or 2048
//     26 R (parity bit 15)                 28  the same
//     24, 30  0xFFFF
//     32.. block map: entry i describes block D - 1 - i
//
// little-endian, pair-exchanged on a 16-bit device, spare area 0xFF.  The
// other pages of the header blocks are programmed with 0xFF.  Logical
// blocks U = I - R and U + 1 are the header copies.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgrDatalight_v3 : public BadBlockMgr {
public:
    explicit BBMgrDatalight_v3(const SchemeArgs& a) : BadBlockMgr(a), m_dwTopBlock(m_dev_blocks - 1) {}

    // Block-map entry values.
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    static constexpr std::uint32_t kBadReserved = 0x7FFFFFFEu;
    static constexpr std::uint32_t kHeader = 0x7FFFFFFFu;
    static constexpr std::uint32_t kRelocated = 0x80000000u;

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page) override;
    std::uint32_t NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page) override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    bool HasSpecialBBmark() override;
    std::uint16_t* GetSpecialBBmark() override;
    ~BBMgrDatalight_v3() override;

    // Builds every socket's block map and BMP pages; true when the host
    // answered 0 to a socket report.
    virtual bool BMPBufferGenerate();
    // One socket's block map; fills the replacement blocks of its list and
    // answers the block of header copy 1.
    virtual std::uint32_t BlockMapGenerate(int s, std::uint32_t* map, bool fromTop);

    // Odd (mode 1) or even parity in bit `bit` of the field.
    void InsertParityBit(std::uint16_t& field, int mode, int bit) const;
    void InsertParityBit(std::uint32_t& field, int mode, int bit) const;
    // Hamming code of the SmartMedia kind over `length` bytes, complemented.
    static std::uint32_t DclEccGenerate(const unsigned char* data, std::uint32_t length);

    std::uint32_t m_usRBAStartNo = 0;
    std::uint32_t m_usRBABlkAmount = 0;
    std::uint32_t m_usUBAStartNo = 0;
    std::uint32_t m_dwUserBlocks = 0;
    std::uint32_t m_dwPageBufSize = 0;
    std::uint8_t* m_pBMPPageBuf[4][2] = {};
    std::uint8_t* m_pBlankPage = nullptr;
    std::uint16_t* m_pSpecialBBmark = nullptr;
    std::uint32_t m_dwTopBlock;
    std::uint32_t m_dwBMPPhyBlock[4] = {};

protected:
    // Entries of the block map in a BMP page.
    std::uint32_t MapEntries() const { return (m_mainarea_sz_bytes - 32) / 4; }
    // Byte at offset `at` of the page's 8-bit layout, as stored.
    std::uint8_t& At(std::uint8_t* page, std::uint32_t at) const { return page[m_dev_word_size == 2 ? (at ^ 1u) : at]; }
    // Initialize steps shared with the variants: R blocks reserved, buffers,
    // area values, the header blocks enabled (committed).
    void SetUpAreas(std::uint32_t reserved);
    // The per-socket count checks of the map build; true when the host
    // answered 0 to a report.
    bool CheckCounts(int s, std::uint32_t n, std::uint32_t reserved);
    // Posts the line and reports socket s as failing; true when the host
    // answered 0.
    bool FailSocket(int s, const char* line);
    // Both BMP pages of socket s from a map (field values with parity).
    void WriteBmpPages(int s, const std::uint32_t* map, std::uint32_t area, std::uint16_t blk_size,
                       std::uint16_t reserved);
    std::uint32_t WithParity(std::uint32_t v, int bit) const;
    // The map of socket s built down from the top of the device: the
    // header pair under the highest bad blocks, then the replacements of
    // the listed blocks from `first` up, strictly below the pair.  `entry`
    // gives the map value of a relocated block.  Answers header copy 0.
    std::uint32_t TopDownWalk(int s, std::uint32_t* map, std::uint32_t entries, std::uint32_t first,
                              std::uint32_t (*entry)(const BBMgrDatalight_v3&, std::uint32_t));
    // The usual field values of the BMP page.
    std::uint16_t BlockSizeCode() const;
};
