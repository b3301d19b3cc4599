// "HYUNDAI": the RBA table with 16-bit block numbers.  The RBA holds 20
// blocks per 1024 device blocks just below the device's last two blocks,
// which carry the table copies in page 0 with the 512-byte Hamming code in
// the spare area.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE25.h"

class BBMgrHYUNDAI : public BBMgrRBALGE25 {
public:
    using BBMgrRBALGE25::BBMgrRBALGE25;

    void Initialize() override;
    std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }

protected:
    void SetConstants() override;
    const char* DtorText() const override { return "BBMgrHYUNDAI: dtor\n"; }
    std::uint32_t PairBytes() const override { return 4; }
    bool FillerPages() const override { return false; }
    void MapBlocks() override;
    void BMPBufferGenerate() override;
};
