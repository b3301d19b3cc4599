// "Skip BBT": the image skipped over the bad blocks from block 0, with
// logical block 0 replaced by a table of every logical block's physical
// block on the socket (16 bits each, most significant byte first).
// Programming stops at "Special partition end block".
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_BBT() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

private:
    std::uint16_t m_wEndBlock = 0;
    std::uint32_t m_dwDataBlocks = 0;
    std::uint8_t* m_pBlockTable[4] = {};
    std::uint8_t* m_pPageBuf[4] = {};
};
