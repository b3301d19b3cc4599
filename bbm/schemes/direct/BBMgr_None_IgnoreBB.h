// "None_IgnoreBB": every logical block goes to the physical block of the
// same number; a socket's listed bad blocks are simply not programmed on
// that socket (block 0 always is).  No bad-block limit is checked.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_None_IgnoreBB : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u32 = std::uint32_t;

    explicit BBMgr_None_IgnoreBB(const SchemeArgs& args);
    ~BBMgr_None_IgnoreBB() override;

    void Initialize() override;
    // Entry `logical` of each socket's map: the block itself, 0 when bad.
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    // The image blocks the maps cover.
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    u32* m_dwBlockMap[4] = {};

private:
};
