// "MTK Android Nand Writer 6516": the image skipped over the bad blocks from
// block 0, plus one logical block on the last block of the device that
// announces the re-mark mechanism (mark pages with a bad-block mark byte)
// and lists the socket's bad blocks in its last page.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

// The skip scheme with one logical block more than "Skip Bad Blocks".
class BBMgr_SkipPlusOne : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    std::uint32_t NumBlocksProgGet() override;
};

class BBMgr_MTK6516 : public BBMgr_SkipPlusOne {
public:
    using BBMgr_Skip::BlockNumTranslate;
    using BBMgr_SkipPlusOne::BBMgr_SkipPlusOne;
    ~BBMgr_MTK6516() override;

    static const char MARK[41];

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;
    int BadBlocksReadNotify() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    bool NeedBBMStyleErase() override { return true; }

    // Exchanges bytes i and i + 1 for i = 0, 2, ... below `bytes`.
    static void SwapBuff(std::uint8_t* buffer, std::uint32_t bytes);

private:
    std::uint16_t m_wLastBlock = 0;
    std::uint8_t m_bSetBBTable = 0;
    std::uint32_t m_dwMarkPos = 24;
    std::uint8_t* m_pListBuf[4] = {};
    // The pages shared by all sockets: a mark page and an erased page.
    std::uint8_t* m_pMarkPage = nullptr;
    std::uint8_t* m_pBlankPage = nullptr;
};
