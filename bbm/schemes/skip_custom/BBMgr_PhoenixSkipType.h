// "Mixed style Multiple Partition" (identifier 203): two fixed partitions
// for a product with a Phoenix file system, four logical blocks in blocks
// 0..7 and the file system from block 8 to the device end, each skipping
// its own bad blocks.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
public:
    explicit BBMgr_PhoenixSkipType(const SchemeArgs& args);
    ~BBMgr_PhoenixSkipType() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;

private:
    std::uint32_t m_dwPartStart[2] = {};
    std::uint32_t m_dwPartEnd[2] = {};
    std::uint32_t m_dwPartLength[2] = {};
    std::uint32_t m_dwPartMaxBad[2] = {};
    std::uint32_t m_dwPartFirstLogical[2] = {};
    std::uint32_t m_dwPartBadBlks[4][2] = {};
    std::uint32_t* m_dwBlockMap[4] = {};
};
