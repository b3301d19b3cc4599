// The direct skip family: every logical block goes to the next block of its
// socket that is not in the socket's bad-block list, counting from block 0,
// and room is kept for the largest number of bad blocks.  DirectSkip holds
// what the members share (translation, program range, mark template, error
// raising with the member's own file name); each member adds one device
// rule.  "Thales Navigation Skip" is the plain member.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class DirectSkip : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;
    using BadBlockMgr::BadBlockMgr;
    ~DirectSkip() override;

    // The skip translation from block 0.
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    // The skip translation from `start`; a result at or beyond the device
    // is error 40 for every socket, taking part or not.
    virtual void BlockNumTranslate(u32 logical, u32 phys[4], u32 start);
    // Image blocks, at most the device less the bad-block reserve.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool HasSpecialBBmark() override { return m_pSpecialBBmark != nullptr; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark; }

protected:
    // Takes a mark template of `entries` codes from the host, all
    // BBMARK_IGNORE; null when the host has no memory.
    u16* NewTemplate(u32 entries);
    // Whether the socket lists the block as bad.
    bool Listed(int s, u32 block) const;
    // Reports one socket as failing; true when the host ends the operation.
    bool FailSocket(int s, u32 address, u16 data);

    u16* m_pSpecialBBmark = nullptr;  // host memory, returned by the destructor
};

class BBMgr_Thales_Nav_Skip : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_Thales_Nav_Skip() override;
};
