// "Skip With Block0 BBT": block 0 stays in place, blocks 1-4 are left
// unused and the image is skipped over the bad blocks from block 5 upward.
// The first pages of block 0 carry a byte map of the socket's bad blocks
// inside the image's own sector layout: 12 meta bytes, then 512-byte data
// chunks each followed by a 13-byte BCH code (t = 8 over GF(2^13)), which
// the scheme computes again over the patched chunks.
#pragma once

#include <cstdint>

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Skip_With_Block0_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    ~BBMgr_Skip_With_Block0_BBT() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    // The 13-byte code of `len` bytes (524 for chunk 0 with the meta
    // bytes, 512 for the others).
    static void CalcBCH8m3ECC(const std::uint8_t* data, std::uint32_t len, std::uint8_t code[13]);

    static constexpr std::uint32_t kMetaBytes = 12;
    static constexpr std::uint32_t kChunkBytes = 512;
    static constexpr std::uint32_t kCodeBytes = 13;
    static constexpr std::uint32_t kStreamMapOffset = 28;

private:
    std::uint32_t m_BBTPages = 0;
    bool m_bECC = false;
    std::uint8_t* m_pBBTMap[4] = {};
    std::uint8_t* m_pBBTPage[4] = {};
};
