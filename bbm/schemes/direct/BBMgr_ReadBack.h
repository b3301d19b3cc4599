// "BBM_ReadBack": for reading a device into an image (a master read or a
// read job).  Blocks map one to one; optionally only a window of the
// device's blocks is read and optionally moved to the start of the image;
// by default blocks a socket lists as bad are left out.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ReadBack() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override { return 0; }
    bool HasSpecialBBmark() override { return !m_bDefaultMarkStyle; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark; }

    u8 m_bReadBadBlocks = 0;
    u8 m_bMoveBlocks = 0;
    u32 m_dwFirstChipBlock = 0;  // F
    u32 m_dwTotalBlocks = 0;     // T
    u8 m_bDefaultMarkStyle = 1;
    u16* m_pSpecialBBmark = nullptr;

private:
    // The job's settings, "BBM RB: ...".
    struct Settings {
        bool read_bad_blocks = false;  // "Read Bad Blocks"
        bool move_blocks = false;      // "Move Read Blocks": the window to the image's start
        u32 first_block = 0;           // "Read Chip Blocks From"
        u32 total_blocks = 0;          // "Total Read Blocks", 0 = to the end
        u32 mark_style = 0;            // "BB Mark Style", 0 = the device's marks
        bool mark_location_given = false;
        u32 mark_location = 0;  // "BB Mark Location", read for a style other than 0
    };
    // The steps of Initialize, in their order.
    void PostBanner() const;
    Settings ReadSettings() const;
    void TakeWindow(const Settings& s);
    void TakeMarkStyle(const Settings& s);
    void PostPlan() const;

    void Post(const char* format, ...) const;
    // The chip block that image block `block` is read from.
    u32 ChipBlock(u32 block) const { return block + (m_bMoveBlocks ? m_dwFirstChipBlock : 0); }
    bool Listed(int s, u32 block) const;
};
