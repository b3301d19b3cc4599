// A composite scheme: the device shared by two registered schemes.  A front
// scheme lays out the blocks below the FlashFX area (or, where it is built
// over the whole device, owns every bad block's relocation); from block
// `start` a FlashFX Pro 4.1 device of its own (scheme 210) of
// dev_blocks - start - tail blocks follows, whose two header pages carry a
// fixed tag in spare bytes 0-7.  A composite's file states how it finds
// `start` and `tail` and what differs; the walk between the two schemes is
// here.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/reserved_area/BBMgr_Datalight_v41.h"

// Finds, names (event log) and builds a registered scheme for a composite;
// errors are raised with the composite's file name.
BadBlockMgr* ConstructInnerScheme(FlashProgAPI* api, const char* file, BadBlockMgr::BB_SCHEME_PARAMS* params, int id);
// The construction record of a scheme from its own members.
BadBlockMgr::BB_SCHEME_PARAMS SchemeParamsOf(const BadBlockMgr& scheme);
// Spare bytes 0-7 of the FlashFX header pages inside a composite.
extern const std::uint8_t kFlashFxAreaTag[8];

class FlashFxComposite : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int ReportBadBlock(std::uint16_t dut_mask, std::uint32_t block) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    ~FlashFxComposite() override;

    BadBlockMgr* m_pFrontMgr = nullptr;
    BBMgrDatalight_v41* m_pFxMgr = nullptr;
    // First device block of the FlashFX area.
    std::uint32_t m_dwFxStart = 0;
    // Blocks at the top of the device outside the FlashFX area.
    std::uint32_t m_dwFxTail = 0;
    // Logical blocks from m_dwFxStart on that still belong to the front
    // scheme; the FlashFX area's blocks (but its headers) follow them.
    std::uint32_t m_dwFrontExtra = 0;

protected:
    // Whether the front scheme hears of every bad block (it is built over
    // the whole device) or only of those below the FlashFX area.
    virtual bool FrontSeesAllBlocks() const = 0;
    // Builds and initialises the front scheme `front_id` over this device
    // and the FlashFX area over m_dwFxStart..m_dev_blocks - m_dwFxTail, then
    // enables the area's header blocks.  `front_missing` is the error text
    // when the front scheme is not built.
    void BuildParts(int front_id, const char* front_missing);
    // Logical block of the FlashFX area's first header copy.
    std::uint32_t FirstHeader();
};
