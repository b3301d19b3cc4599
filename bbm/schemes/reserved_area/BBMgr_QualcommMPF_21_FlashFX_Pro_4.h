// "Qualcomm V2.1 FlashFXPro 4": the device shared by two registered
// schemes.  Up to the start block X of the last Qualcomm partition (plus
// the partitions' data offset) it is laid out by the Qualcomm v2.1
// partition scheme (115); from X to the end it is a FlashFX Pro 4.1 device
// of its own (210), whose header pages carry a fixed tag in spare bytes
// 0-7.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_QualcommMPF_21_FX4 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_QualcommMPF_21_FX4>(p); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p, int id);

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                     std::uint8_t* data[4], ImagePageInfo& window) override;
    int ReportBadBlock(std::uint16_t dut_mask, std::uint32_t block) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    std::uint8_t QueryExpOnChipECCState(int block) override;
    ~BBMgr_QualcommMPF_21_FX4() override;

    BadBlockMgr* m_pQmpBBM = nullptr;
    BadBlockMgr* m_pFxBBM = nullptr;
    std::uint32_t m_FXstartBlock = 0;
    std::uint32_t m_dwDataOffset = 0;
    std::uint32_t m_dwDataOffsetBlocks = 0;

private:
    [[noreturn]] void Fail(std::uint32_t code, std::uint16_t line, const char* text) const;
    std::uint32_t FirstHeader();
};
