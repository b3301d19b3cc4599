// "Skip_MX51": the i.MX31 boot-structure scheme for the i.MX51 controller
// with 4096 + 224-byte pages, whose sectors are 524 protected bytes and a
// 14-byte BCH code (538 bytes).  What differs from Skip_MX31:
//  - the structure is the first four pages of image block D - 4; data
//    offsets above 512 skip 26 bytes; each socket copy also gets
//    02 00 00 CB at byte 40 and 1 at bytes 56 and 60, and the codes of
//    sectors 0 and 1 only;
//  - logical block D - M - 4 stays programmable;
//  - page 0 of the block that the structure's entries name before a 0
//    entry is a "BADT" page: per socket the count and list of its bad
//    blocks (129 at most), with the sector code;
//  - the factory marks are judged with a template (first spare byte, and
//    the "Bad Block Marker Offset" entry when "Special BB Mark Valid").
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_Skip_MX31.h"

class BBMgr_Skip_MX51 : public BBMgr_Skip_MX31 {
public:
    static constexpr u32 kMarkCodes = 200;
    static constexpr u32 kSector = 538;

    explicit BBMgr_Skip_MX51(const SchemeArgs& args);
    ~BBMgr_Skip_MX51() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark; }

    u32 BADTBlock() const { return m_dwBADTBlock; }

protected:
    void CompareWordOutOfWorkspace(u32 value, u32 offset) override;

private:
    void BuildMarkTemplate();
    // The BADT pages of the sockets from the image's page.
    void BADTPages(u8* data[4]);

    u16* m_pSpecialBBmark = nullptr;
    u32 m_dwBADTBlock = kNoBlock;
    u8* m_pPageBuf[4] = {};
    u8 m_failed = 0;        // DUT bits of the sockets that cannot take the layout
    u8 m_badtReported = 0;  // DUT bits whose BADT signature was reported
};
