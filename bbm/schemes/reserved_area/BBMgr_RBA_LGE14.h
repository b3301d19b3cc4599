// "RBALGE14": the RBA table design for an older product.  The table lives
// in page 0 of physical block 0 (one copy, never relocated), the RBA starts
// at block 960, the user blocks are shifted up by one, the table words are
// little-endian and the synthesized pages are 528-byte sectors (512 data
// bytes, 16 spare bytes) protected by a Reed-Solomon code over GF(2^10).
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE25.h"

class BBMgrRBALGE14 : public BBMgrRBALGE25 {
public:
    using BBMgrRBALGE25::BBMgrRBALGE25;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;

    // Reed-Solomon parity of one sector into spare bytes 6..15.
    void Calculate_ECC(const std::uint8_t* data, std::uint8_t* spare);

protected:
    void SetConstants() override;
    const char* DtorText() const override { return "BBMgrRBALGE14: dtor\n"; }
    void MapBlocks() override;
    void BMPBufferGenerate() override;

private:
    std::uint32_t Sectors() const { return (m_mainarea_sz_bytes + 511) / 512; }
    // Every sector's data 0x00, spare 0xFF, then `table` over the data parts.
    void BuildSectors(std::uint8_t* page, const std::uint8_t* table, std::uint32_t bytes);
};
