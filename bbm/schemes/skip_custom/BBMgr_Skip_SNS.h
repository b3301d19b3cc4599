// "Skip SNS": the plain skip layout.  Up to eight small regions of the
// image (byte address and size) carry data that the job changes per device,
// such as serial numbers; every non-blank page inside a region gets its
// spare area rebuilt with a BCH code (t = 12 over GF(2^14)) per 1024 bytes.
#pragma once

#include <cstdint>

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Skip_SNS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_SNS() override;

    void Initialize() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    struct SnUpdateInfo {
        std::uint32_t StartBlock, EndBlock, StartPage, EndPage;  // all 0xFFFFFFFF: no region
    };
    static constexpr int kRegions = 8;
    static constexpr std::uint32_t kUnitData = 1024;
    static constexpr std::uint32_t kUnitBytes = 1056;  // data + 32 spare bytes
    static constexpr std::uint32_t kCodeBytes = 21;

    // The region record of a setting pair on this geometry.
    SnUpdateInfo Region(std::uint32_t start, std::uint32_t size) const;
    // Rebuilds the spare bytes of every 1056-byte unit of the page.
    void SetSpareAreaValues(std::uint8_t* page);
    // The 21 code bytes of 1024 data bytes and spare bytes 0..8.
    static void iGenBch(const std::uint8_t* unit, std::uint8_t code[kCodeBytes]);

    const SnUpdateInfo& Info(int i) const { return SnUpdateinfo[i]; }

private:
    std::uint32_t m_dwStart[kRegions] = {};
    std::uint32_t m_dwSize[kRegions] = {};
    SnUpdateInfo SnUpdateinfo[kRegions] = {};
    std::uint8_t* m_pPageBuf = nullptr;
    std::uint8_t* m_pBlankPage = nullptr;
};
