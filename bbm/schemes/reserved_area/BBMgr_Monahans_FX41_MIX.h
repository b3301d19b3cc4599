// "Monahans_FX41_MIX": the device shared by two registered schemes.  The
// front M blocks are the Monahans scheme's (108, built over the whole
// device, so its relocation table in block 0 covers every bad block and
// its reserve of R blocks is the device's top), the blocks between are a
// FlashFX Pro 4.1 device of their own (210) starting at block M.  The
// header pages of the FlashFX area carry a fixed tag in spare bytes 0-7.
#pragma once

#include "bbm/BadBlockMgr.h"

// Finds, names (event log) and builds a registered scheme for a composite;
// errors are raised with the composite's file name.
BadBlockMgr* ConstructInnerScheme(FlashProgAPI* api, const char* file,
                                  BadBlockMgr::BB_SCHEME_PARAMS* params, int id);
// The construction record of a scheme from its own members.
BadBlockMgr::BB_SCHEME_PARAMS SchemeParamsOf(const BadBlockMgr& scheme);
// Spare bytes 0-7 of the FlashFX header pages inside a composite.
extern const std::uint8_t kFlashFxAreaTag[8];
// The bad-block read of a composite's FlashFX area (scheme 210, which its
// registration binds to a FlashFX Pro 4.1 block map): the area's first
// block is a user block like any other, so the area builds its block maps
// without the device checks (block 0, required good blocks) that the
// composite makes in device numbering.  Nonzero when the host answered 0
// to a socket report.
int FlashFxAreaBlocksRead(BadBlockMgr* fx);

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_Monahans_FX41_MIX>(p); }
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
    ~BBMgr_Monahans_FX41_MIX() override;

    BadBlockMgr* m_pMonahansMgr = nullptr;
    BadBlockMgr* m_pFX41Mgr = nullptr;
    std::uint32_t m_dwMonahansBlocks = 6;
    std::uint32_t m_dwReservedBlocks = 5;

private:
    [[noreturn]] void Fail(std::uint32_t code, std::uint16_t line, const char* text) const;
    // Logical block of the FlashFX area's first header copy.
    std::uint32_t FirstHeader();
};
