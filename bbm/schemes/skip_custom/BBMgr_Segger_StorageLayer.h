// "Skip with Segger StorageLayer": the skip layout, with the pages of block
// 0 given again the 3-byte code that the Segger storage layer keeps for
// every 256 bytes of main area, at its fixed spare positions.  2048-byte
// pages only.
#pragma once

#include <cstdint>

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Segger_StorageLayer : public BBMgr_Skip {
public:
    explicit BBMgr_Segger_StorageLayer(const SchemeArgs& args);
    ~BBMgr_Segger_StorageLayer() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    std::uint8_t QueryExpOnChipECCState(int block) override { return block ? 15 : 0; }

    // The 24-bit code of one 256-byte sector.
    static std::uint32_t FS__ECC256_Calc(const std::uint8_t* sector);
    // Its three stored bytes: code bits 15..8, 7..0, 23..16 with bits 0, 1 set.
    static void FS__ECC256_Store(std::uint8_t* out, std::uint32_t code);

private:
    void CaculateEccAndStore(std::uint8_t* page);

    std::uint8_t* m_pPageBuf[4] = {};
};
