// "BCM Rererved Style": the RBA table with an RBA of 32 blocks per 1024
// device blocks, both table copies inside the user range just below the
// RBA, only page 0 of the table blocks replaced, and a 4-bit BCH code over
// GF(2^13) on the table page.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE25.h"

class BBMgrRBA4BCM : public BBMgrRBALGE25 {
public:
    using BBMgrRBALGE25::BBMgrRBALGE25;

    void Initialize() override;

    // 7 parity bytes of the 4-bit BCH code over GF(2^13) per 512-byte chunk
    // into spare bytes 9..15 of the chunk's group.
    static void CalculateECC(const std::uint8_t* main512, const std::uint8_t* spare9, std::uint8_t* ecc7);

protected:
    void SetConstants() override;
    const char* DtorText() const override { return "BBMgrRBA4BCM: dtor\n"; }
    void SpareCode(std::uint8_t* page) override;
    bool FillerPages() const override { return false; }
    void MapBlocks() override;
    void BMPBufferGenerate() override;
    // The table lists the relocations below the table blocks only.
    std::uint32_t TableEnd() const override { return m_dwBBTBlock; }
};
