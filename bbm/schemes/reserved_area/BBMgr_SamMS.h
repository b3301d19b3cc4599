// "Samsung Windows CE style": every bad block of the device gets a
// replacement taken from the top of the device downwards, and the resulting
// per-block replacement table (BBFI, 16-bit cells) is written into the
// highest good block.  The image is stored shifted by one page: its first
// page goes to page 0 of the table block, every other image page moves one
// page towards the start of the device.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_SamMS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_SamMS() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    // The factory mark is the third bus word of the spare area.
    std::uint32_t GetBadBlockMarkOffset() override { return 2; }

    // Address of the block's cell in a socket's table pages.
    std::uint8_t* GetPointerToBlockInBBFI(std::uint8_t* table, std::uint32_t block) const;

    std::uint32_t m_dwTopGoodBlock[4] = {};
    std::uint32_t m_dwBadCount[4] = {};
    std::uint8_t* m_pBBFI[4] = {};
    std::uint8_t* m_pFirstPage = nullptr;
    std::uint8_t* m_pNextPage = nullptr;
    std::uint8_t* m_pSpareTemplate = nullptr;
    std::uint32_t m_dwSpareBytes = 0;

private:
    std::uint32_t TableBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
    std::uint8_t* Cell(std::uint8_t* table, std::uint32_t cell) const;
    bool Listed(int s, std::uint32_t block) const;
    void BuildTable(int s, bool* ended);
    void ReadImage(std::uint64_t offset, std::uint8_t* buf);
    std::uint8_t* Alloc(std::uint32_t bytes);
};
