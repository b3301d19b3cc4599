// "XSR with ADI solution": the six-special-block layout of the PIA scheme
// for an XSR driver that keeps the image at its own block numbers and the
// first eight blocks for boot code.  The boot code takes the first good
// blocks of the boot area (bad ones are skipped, not replaced); the locked
// area starts at block 8.  Large special pages carry the driver's 3-byte
// sector code, and the second half of their map pages is a shared page with
// the map header only.
#pragma once

#include "bbm/schemes/gbbm2/BBMgr_GBBM2_PIA_RFS121.h"

class BBMgr_ADI_XSR : public BBMgr_GBBM2_PIA_RFS121 {
public:
    explicit BBMgr_ADI_XSR(const SchemeArgs& args);

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    int BadBlocksReadNotify() override;

    void InitializePartInfo();
    // 3-byte code of the first 512 bytes at data, arranged by word size.
    int GetECC(const std::uint8_t* data, std::uint8_t* ecc);

    enum { BOOT_AREA_BLOCKS = 8 };
    std::uint32_t m_dwBootLoaderBlks = 0;  // "BootCode SizeBlock", 0..7

protected:
    // "RBA area: Start block", "RBA area: Number of blocks" and "BootCode
    // SizeBlock", all required.
    struct AreaSettings {
        std::uint32_t rba_start = 0, rba_blocks = 0, boot_code_blocks = 0;
    };
    // The steps of Initialize, in their order, after the family's own.
    AreaSettings ReadAreaSettings();
    void TakeAreaSettings(const AreaSettings& a);
    void CheckXsrAreas();
    void EnableXsrBlocks();

    void BuildSocketPages(int s) override;
    void LargeSpare(std::uint8_t* page, std::uint8_t* spare) override;
    std::uint8_t* MapSectorPage(int s, const std::uint8_t* map) override;
};
