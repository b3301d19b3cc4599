// "PAN No Map style": the image lives in a fixed area at the start of the
// device whose size follows from the page geometry; good blocks stay where
// they are and each bad data block moves into a spare pool at the top of
// the area, whose good blocks are taken from the top down.  No table is
// written.  The Config variant takes the bad-block limit from the job.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgrPAN_No_Map : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    explicit BBMgrPAN_No_Map(const SchemeArgs& args);
    ~BBMgrPAN_No_Map() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int BadBlocksReadNotify() override;

    u32 m_dwAreaBlocks = 0;  // A
    u32 m_dwPoolBlocks = 0;  // R
    u32* m_dwBlockMap[4] = {};

protected:
    // The limit test of one socket; true when the socket has too many.
    virtual bool OverLimit(int s, char* line, std::size_t size);
    void MapSocket(int s);

    const char* m_name = "BBMgrPAN_No_Map";  // class name of the console texts
};
