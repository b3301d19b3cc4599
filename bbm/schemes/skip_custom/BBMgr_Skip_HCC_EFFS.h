// "Skip HCC EFFS": the plain skip layout, with the last page of block 0
// carrying the socket's bad-block list for the flash file system: a
// signature, a checksum over the list and a position code over the whole
// main area.  The page has fixed offsets for a 2048 + 64-byte page.
#pragma once

#include <cstdint>

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_HCC_EFFS(const SchemeArgs& args);
    ~BBMgr_Skip_HCC_EFFS() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    // Checksum register over bytes, each taken least significant bit first.
    static std::uint32_t CRC32Helper(const std::uint8_t* data, std::uint32_t bytes);
    // XOR of (k << 16) | (0xFFFF - k) over the set bits k of the area.
    static std::uint32_t CalculateECC_SpareArea(const std::uint8_t* data, std::uint32_t bytes);

    static constexpr std::uint32_t kMainBytes = 2048;
    static constexpr std::uint32_t kLayoutBytes = 2060;

private:
    void BuildPage(int s);

    std::uint32_t m_dwPageBytes;
    std::uint8_t* m_pPageBuf[4] = {};
};
