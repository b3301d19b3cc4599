// "BBM ICERA": the image of an ICERA target.  Blocks 0 .. H-1 hold copies
// of a header block whose page 0 names the device size and the blocks of
// the boot-code copies and whose page 1 is a bitmap of the socket's bad
// blocks; the boot-code copies follow, laid out by skipping bad blocks, and
// then up to five file-system partitions, each skipped from its own start.
// The bitmap is also read back from a device programmed before, in place
// of the factory marks.  Both header pages carry a 16-bit code per 528
// bytes in the spare area.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_ICERA : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ICERA() override;

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override;
    BBMARK_STYLE_E BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, std::uint16_t* cells[4]) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(std::uint8_t* bb_bytes) override;

    // The partition 0..4 holding the block, -1 for none.
    int FindFSPartition(std::uint32_t block) const;

    static std::uint32_t CalculateChecksumI4(const std::uint8_t* data, std::uint32_t length);
    static std::uint32_t mphalnand_ECCCalculate(const std::uint8_t* data, std::uint32_t length);

    enum { kPartitions = 5 };

    std::uint32_t m_dwNumHeaderCpy = 4;
    std::uint32_t m_dwMaxBBallowedWithinHeaderArea = 0;
    std::uint32_t m_dwBootCodeBlocks = 1;
    std::uint32_t m_dwBootCodeCopies = 4;
    std::uint32_t m_dwImageFSStartBlock = 16;
    std::uint32_t m_dwFSStart[kPartitions] = {};
    std::uint32_t m_dwFSDataBlocks[kPartitions] = {};
    std::uint32_t m_dwFSAllowedBB[kPartitions] = {};
    std::uint8_t* m_BadBlockInfo_p = nullptr;
    int m_iLastAnalysedPage = -1;

protected:
    virtual const char* Name() const { return "BBMgr_ICERA"; }
    // Whether the header records the last block of the boot-code area.
    virtual bool RecordsBootEnd() const { return false; }
    // The spare code of a page in its 8-bit layout.
    virtual void PageCode(std::uint8_t* page);
    // False when a page read back (8-bit layout) fails its code.
    virtual bool CodeMatches(int index, int s, const std::uint8_t* page);

    std::uint32_t Chunks() const { return m_page_sz_bytes / 528; }

private:
    // The steps of Initialize, in their order.
    void ReadBootArea();
    void ReadFsPartitions();
    void AllowFsBadBlocks();
    void CheckLayout();
    void AllocatePages();
    void EnableBlocks();
    void LogLayout() const;
    // The blocks of the headers and boot-code copies.
    std::uint64_t BootEnd() const;
    std::uint32_t N() const;
    std::uint32_t BootPadding() const;
    void BuildHeaderPage(int s, std::uint32_t copy, const std::uint8_t* image, std::uint8_t* out);
    void BuildBitmapPage(int s, std::uint8_t* out);
    void ToDeviceLayout(std::uint8_t* page);
    bool Listed(int s, std::uint32_t block) const;

    std::uint8_t* m_pPage[4][3] = {};
};
