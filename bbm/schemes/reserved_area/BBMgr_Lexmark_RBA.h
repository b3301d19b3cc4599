// "Lexmark RBA style": for devices that already carry their product's
// relocation list.  The list is read back from block 0 (page 30 of
// 512-byte pages, 63 of 2048-byte pages) to learn each socket's bad blocks;
// the top R blocks are reserved and the k-th listed bad block goes to block
// N - k.  Page 0 of block 0 receives a header of 32-bit fields (chip ids,
// sizes, the list's place), the list page the new list; each of the two
// carries a spare group with a CRC check byte and a 32-bit line/column
// code of its data sector, three times each.
#pragma once

#include "bbm/BadBlockMgr.h"

// Check byte (low byte of CRC-16/MCRF4XX) and 32-bit line/column code of a
// 512-byte sector.
void GenerateECCandCRC_512(const std::uint8_t* data, std::uint32_t* code, std::uint8_t* check);

class BBMgrLexmarkRBA : public BadBlockMgr {
public:
    explicit BBMgrLexmarkRBA(const SchemeArgs& args);

    void Initialize() override;
    BBMARK_STYLE_E BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, std::uint16_t* cells[4]) override;
    bool BB_GetBadBlockInfo(std::uint8_t* bb_bytes) override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int ErrorBitsAllowedPerSector(int block) override;
    int TotallyErrorBitsAllowedInBlock(int block) override;
    ~BBMgrLexmarkRBA() override;

    virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);

    std::uint32_t m_dwReservedBlocks;
    std::uint32_t m_dwNextReservedBlock;
    std::uint32_t m_dwSwapMode = 2;
    std::uint8_t* m_pHeaderPage[4] = {};
    std::uint32_t* m_pdwReplBlock[4] = {};
    std::uint32_t m_dwManufID = 255;
    std::uint32_t m_dwDeviceID = 255;
    std::uint32_t m_dwListOffset = 0;
    std::int32_t m_lTableRead[4] = {-1, -1, -1, -1};
    std::uint8_t* m_BadBlockInfo_p = nullptr;
    std::uint8_t* m_pPageCopy[4] = {};
    std::int32_t m_lMaxErrBitsPerBlock = -1;
    std::uint32_t m_dwNoErrStart = 0;
    std::uint32_t m_dwNoErrBlocks = 0;
    // Sockets whose list holds more bad blocks than the reserved area: they
    // get no relocation and no page at all.
    bool m_bRefused[4] = {};

    // Offset of the header's list in m_pHeaderPage.
    static constexpr std::uint32_t kHeaderList = 176;

private:
    // The steps of Initialize, in their order.
    void ReadDeviceIds();
    void ReadReservedArea();
    void ReadDataSettings();
    void SetUpListPage();
    void AllocateBuffers();

    // The list page (30 or 63), or -1 for another page size.
    int ListPage() const;
    // Offset of the list in the list page.
    std::uint32_t ListStart() const { return m_mainarea_sz_bytes == 2048 ? 1024 : 0; }
    void Store32(std::uint8_t* p, std::uint32_t v) const;
};
