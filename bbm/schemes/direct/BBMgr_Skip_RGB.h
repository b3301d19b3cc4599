// "Skip with Required Good Blocks": the direct skip layout for large-page
// devices on which a block area must be free of bad blocks; a socket with a
// bad block there is failed at once.  Skip_Inventec is the same rule with
// the area fixed at blocks 0 to 9.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Skip_RGB : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_Skip_RGB() override;

    void Initialize() override;
    // A block inside the area fails its sockets and is not listed.
    int ReportBadBlock(u16 dut_mask, u32 block) override;
    bool HasSpecialBBmark() override { return false; }

    u32 m_dwReqGoodStart = 0;
    u32 m_dwReqGoodBlocks = 0;

protected:
    // Sets the area.
    virtual void ReadArea();
    // Class name in the console texts.
    const char* m_name = "BBMgr_Skip_RGB";
};
